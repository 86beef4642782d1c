#pragma once

#include <QSize>
#include <QString>
#include <optional>

// The scale factor of a primary screen against the 1920 x 1080 reference: its longer side over
// 1920, as the text QT_SCALE_FACTOR takes (at most six significant digits, no trailing zeros).
QString ScaleFactorText(const QSize& primaryScreen);

// Sets QT_SCALE_FACTOR for the Qt application made afterwards from the primary screen's size: the
// one given, else what a temporary Qt application finds (which costs as much as the real one's
// start). False, with the reason logged, when there is no primary screen.
bool setGlobalScaleFactor(std::optional<QSize> primaryScreen = std::nullopt);

// The variable setGlobalScaleFactor writes. The program's start makes it, with the neutral factor
// 1, while the process has one thread, so that the later write replaces a value instead of adding
// a name to the environment.
constexpr const char* kScaleFactorVariable = "QT_SCALE_FACTOR";
