#pragma once

#include <QImage>
#include <QRect>
#include <vector>

// Alpha from which a pixel counts as drawn. By default at least five eighths opaque: half
// transparent pixels (soft shadows) are left out, since where no compositing manager blends them
// they would show as dark pixels, while the antialiased rim of a solid shape is mostly kept.
constexpr int kMostlyOpaque = 160;
// Every pixel that is drawn at all, for a window whose half transparent parts are faces to be
// seen (shown solid where nothing blends them) rather than shadows.
constexpr int kAnyDrawn = 1;

// The part of a window's picture that is drawn (alpha at least `minimumAlpha`), as rectangles:
// runs of pixels of each line, with equal runs of neighbouring lines joined into one taller
// rectangle.
std::vector<QRect> DrawnOutline(const QImage& picture, int minimumAlpha = kMostlyOpaque);
