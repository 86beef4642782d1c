#include "bridge/application_picker.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QWindow>

#include "bridge/desktop_folder.h"
#include "bridge/qt_translations.h"
#include "vorn/application/log_hook.h"

namespace {

constexpr int kTextPixels = 14;
constexpr int kPlacesWidth = 150;

// The top-left corner that centres a window of `size` over `over`, kept on the screen's free
// area; without a window, the middle of the primary screen.
QPoint CentredPlace(QSize size, const QWindow* over) {
    const QScreen* screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect around = over != nullptr ? over->frameGeometry() : free;
    QPoint place = around.center() - QPoint(size.width() / 2, size.height() / 2);
    if (!free.isEmpty()) {
        place.setX(qBound(free.left(), place.x(), free.right() - size.width() + 1));
        place.setY(qBound(free.top(), place.y(), free.bottom() - size.height() + 1));
    }
    return place;
}

}  // namespace

ApplicationPicker::ApplicationPicker(QObject* parent) : QObject(parent) {}

ApplicationPicker::~ApplicationPicker() {
    if (dialog_ != nullptr) {
        disconnect(dialog_, nullptr, this, nullptr);
        delete dialog_;
    }
}

void ApplicationPicker::setTitle(const QString& title) {
    if (title_ != title) {
        title_ = title;
        emit titleChanged();
    }
}

void ApplicationPicker::setNameFilters(const QStringList& filters) {
    if (nameFilters_ != filters) {
        nameFilters_ = filters;
        emit nameFiltersChanged();
    }
}

void ApplicationPicker::open(QObject* over) {
    if (dialog_ != nullptr) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    LoadQtTranslationsOnce();
    QFileDialog* dialog = MakeDialog();
    auto* window = qobject_cast<QWindow*>(over);
    // The native window exists from here on, so that it can belong to the window that asks: the
    // window manager keeps it above that window, and the modality blocks only that one.
    dialog->winId();
    dialog->windowHandle()->setTransientParent(window);
    dialog->resize(kWidth, kHeight);
    // The places beside the folder wide enough for their Chinese names.
    if (auto* split = dialog->findChild<QSplitter*>("splitter")) {
        split->setSizes({kPlacesWidth, kWidth - kPlacesWidth});
    }
    // Placed by hand: without a window manager nobody else centres it, and a dialog without a
    // parent widget is centred on the screen by Qt.
    dialog->move(CentredPlace(dialog->size(), window));
    dialog_ = dialog;
    dialog->show();
    emit visibleChanged();
}

void ApplicationPicker::close() {
    if (dialog_ != nullptr) {
        dialog_->reject();
    }
}

QFileDialog* ApplicationPicker::MakeDialog() {
    const QString folder = DesktopFolderOrHome();
    VORN_HOOK_LOG("ApplicationPicker::open", Vorn::LogInfo)
        << "application picker opens in " << folder.toStdString();
    auto* dialog = new QFileDialog(nullptr, title_, folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("applicationPicker");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters_);
    dialog->setWindowModality(Qt::WindowModal);
    QFont font = dialog->font();
    font.setPixelSize(kTextPixels);
    dialog->setFont(font);
    connect(dialog, &QFileDialog::fileSelected, this, &ApplicationPicker::accepted);
    connect(dialog, &QDialog::rejected, this, &ApplicationPicker::rejected);
    // Done with once it closes; it deletes itself afterwards.
    connect(dialog, &QDialog::finished, this, [this] {
        dialog_ = nullptr;
        emit visibleChanged();
    });
    return dialog;
}
