#include "view/window_shaper.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QQuickWindow>
#include <QTimer>
#include <vector>

#include "view/compositor_watch.h"
#include "view/drawn_outline.h"

// Last: their macros (Status, None, Bool) clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace {

// A window that draws every frame (the voice overlay's wave) is looked at no more often than
// this: each look draws the window once more to read its picture.
constexpr int kMinimumGapMs = 100;

constexpr const char* kFollowedMark = "vellixShapeFollowed";
// A window's own property (set in its QML) that asks for its half transparent parts to be kept.
constexpr const char* kKeepTranslucentParts = "keepTranslucentParts";

bool Translucent(const QQuickWindow& window) {
    return window.color().alpha() < 255;
}

int MinimumAlpha(const QQuickWindow& window) {
    return window.property(kKeepTranslucentParts).toBool() ? kAnyDrawn : kMostlyOpaque;
}

// A connection of its own, for its events; null without a display or its shape extension.
_XDisplay* OpenDisplayWithShapes() {
    _XDisplay* display = XOpenDisplay(nullptr);
    int eventBase = 0;
    int errorBase = 0;
    if (display != nullptr && !XShapeQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

}  // namespace

// The shape of one window, kept as a child of the window and gone with it.
class WindowShaper::WindowShape : public QObject {
public:
    WindowShape(QQuickWindow* window, _XDisplay* display, const CompositorWatch& compositor)
        : QObject(window), window_(window), display_(display), compositor_(compositor) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &WindowShape::Update);
        connect(window_, &QQuickWindow::frameSwapped, this, &WindowShape::Schedule);
        connect(&compositor_, &CompositorWatch::changed, this, &WindowShape::Update);
    }

private:
    void Schedule() {
        if (grabbing_ || timer_.isActive()) {
            return;
        }
        const qint64 since = lastLook_.isValid() ? lastLook_.elapsed() : kMinimumGapMs;
        timer_.start(since >= kMinimumGapMs ? 0 : static_cast<int>(kMinimumGapMs - since));
    }

    void Update() {
        if (compositor_.Running()) {
            RemoveShape();
            return;
        }
        if (!window_->isVisible()) {
            return;
        }
        lastLook_.start();
        grabbing_ = true;
        const QImage picture = window_->grabWindow();
        grabbing_ = false;
        if (picture.isNull()) {
            return;
        }
        std::vector<QRect> outline = DrawnOutline(picture, MinimumAlpha(*window_));
        if (shaped_ && outline == outline_) {
            return;
        }
        std::vector<XRectangle> rectangles;
        rectangles.reserve(outline.size());
        for (const QRect& rect : outline) {
            rectangles.push_back({static_cast<short>(rect.x()), static_cast<short>(rect.y()),
                                  static_cast<unsigned short>(rect.width()),
                                  static_cast<unsigned short>(rect.height())});
        }
        XShapeCombineRectangles(display_, window_->winId(), ShapeBounding, 0, 0, rectangles.data(),
                                static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
        XFlush(display_);
        shaped_ = true;
        outline_ = std::move(outline);
    }

    void RemoveShape() {
        if (!shaped_) {
            return;
        }
        XShapeCombineMask(display_, window_->winId(), ShapeBounding, 0, 0, None, ShapeSet);
        XFlush(display_);
        shaped_ = false;
        outline_.clear();
    }

    QQuickWindow* window_;
    _XDisplay* display_;
    const CompositorWatch& compositor_;
    QTimer timer_;
    QElapsedTimer lastLook_;
    bool grabbing_ = false;
    bool shaped_ = false;
    std::vector<QRect> outline_;
};

void WindowShaper::DisplayCloser::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

WindowShaper::WindowShaper()
    : display_("ShapeDisplay", [] { return DisplayConnection(OpenDisplayWithShapes()); }) {}

WindowShaper::~WindowShaper() = default;

// The compositor's watch reads its events through a socket notifier of the GUI thread: made here.
bool WindowShaper::Usable() {
    _XDisplay* display = display_.Take().get();
    if (display != nullptr && compositor_ == nullptr) {
        compositor_ = std::make_unique<CompositorWatch>(display);
    }
    return compositor_ != nullptr;
}

bool WindowShaper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && Usable()) {
        Follow(watched);
    }
    return false;
}

void WindowShaper::Follow(QObject* object) {
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (window == nullptr || !Translucent(*window) || window->property(kFollowedMark).toBool()) {
        return;
    }
    window->setProperty(kFollowedMark, true);
    new WindowShape(window, display_.Take().get(), *compositor_);
}
