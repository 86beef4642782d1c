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

void LeaveOutDepthAndStencilBuffers() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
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
    LeaveOutDepthAndStencilBuffers();
}
