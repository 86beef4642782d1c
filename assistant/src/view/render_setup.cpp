#include "view/render_setup.h"

#include <QByteArray>
#include <QSurfaceFormat>
#include <QtGlobal>

namespace {

constexpr const char* kRenderLoopVariable = "QSG_RENDER_LOOP";

void DrawAllWindowsOnTheGuiThread() {
    // Set in the environment, the choice of whoever starts the program is kept.
    if (!qEnvironmentVariableIsSet(kRenderLoopVariable)) {
        qputenv(kRenderLoopVariable, "basic");
    }
}

// The one context is made for the first window drawn and can be made current only on windows of
// the same visual. The screens' windows are translucent (an alpha channel); a window that asks
// for none, as the file dialog's does, would get another visual, the context could never be made
// current on it, and it would never be drawn. So every window asks for an alpha channel.
void OneSurfaceFormatForAllWindows() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

}  // namespace

bool QuickDrawsWithOpenGL() {
    QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    if (backend.isEmpty()) {
        backend = qgetenv("QMLSCENE_DEVICE");
    }
    return backend != "software" && backend != "softwarecontext";
}

void ChooseRenderSetup() {
    if (!QuickDrawsWithOpenGL()) {
        return;
    }
    DrawAllWindowsOnTheGuiThread();
    OneSurfaceFormatForAllWindows();
}
