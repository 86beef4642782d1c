#pragma once

#include <QObject>
#include <memory>

#include "vorn/thread/background_result.h"

struct _XDisplay;
class CompositorWatch;

// Gives the program's translucent windows their real outline where the X screen has no
// compositing manager. Without one the server shows a window's transparent pixels as black: the
// ring would sit in a black square and the dialogs in black edges. Each translucent window is
// then shaped (X shape extension) to the part of its picture that is drawn opaque, after its
// frames; with a compositing manager it keeps its full rectangle and real translucency, and a
// manager that starts or ends later is followed. A window whose half transparent parts are
// faces rather than shadows (its QML property `keepTranslucentParts` is true) keeps every pixel
// it draws, the half transparent ones shown solid.
//
// Installed as an event filter of the application, it sees every window as it is shown. Only
// for Qt's X11 platform; nothing is shaped when the display or the shape extension is missing.
// Its own connection to the display is opened on a thread ("ShapeDisplay") from construction on
// (the round trips of opening it need not hold up the GUI thread's start) and taken at the first
// window shown.
class WindowShaper : public QObject {
    Q_OBJECT
public:
    WindowShaper();
    ~WindowShaper() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowShape;

    bool Usable();
    void Follow(QObject* window);

    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    using DisplayConnection = std::unique_ptr<_XDisplay, DisplayCloser>;

    // Null when the display or its shape extension is missing. Declared before the compositor's
    // watch, which reads from it, so that it is closed after the watch has gone.
    Vorn::BackgroundResult<DisplayConnection> display_;
    std::unique_ptr<CompositorWatch> compositor_;
};
