#pragma once

#include <QSize>
#include <QString>

// The scale factor of a primary screen against the 1920 x 1080 reference: its longer side over
// 1920, as the text QT_SCALE_FACTOR takes (at most six significant digits, no trailing zeros).
QString ScaleFactorText(const QSize& primaryScreen);

// Probes the primary screen with a temporary Qt application and sets QT_SCALE_FACTOR for the
// real one. False, with the reason logged, when there is no primary screen.
bool setGlobalScaleFactor();
