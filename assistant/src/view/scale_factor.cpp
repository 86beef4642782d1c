/*
 * Derives the scale factor from the given screen size, or from Qt's own answer when none is given,
 * and puts it in the environment, which Qt reads when the application object is made.
 */
#include "view/scale_factor.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "vorn/application/log_hook.h"

namespace {

constexpr double kReferenceWidth = 1920.0;

std::optional<QSize> PrimaryScreenSizeFromQt() {
    int argc = 0;
    // Qt allows one application object at a time; this one ends with the function, before the real
    // one is made.
    QGuiApplication probe(argc, nullptr);
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return std::nullopt;
    }
    return primary->geometry().size();
}

}  // namespace

QString ScaleFactorText(const QSize& primaryScreen) {
    const int longer = std::max(primaryScreen.width(), primaryScreen.height());
    // A 2560 x 1440 screen gives 1.33333; a portrait 1080 x 1920 one gives 1.
    return QString::number(longer / kReferenceWidth, 'g', 6);
}

bool setGlobalScaleFactor(std::optional<QSize> primaryScreen) {
    if (!primaryScreen) {
        primaryScreen = PrimaryScreenSizeFromQt();
    }
    if (!primaryScreen) {
        VORN_HOOK_LOG("setGlobalScaleFactor", Vorn::LogError) << "no primary screen";
        return false;
    }
    const QString factor = ScaleFactorText(*primaryScreen);
    qDebug() << "set global scale factor to " << factor.toDouble();
    qputenv(kScaleFactorVariable, factor.toUtf8());
    return true;
}
