#pragma once

#include <QImage>
#include <QRect>
#include <vector>

// The part of a window's picture that is drawn mostly opaque, as rectangles: runs of pixels of
// each line, with equal runs of neighbouring lines joined into one taller rectangle. Half
// transparent pixels (soft shadows) are left out: where no compositing manager blends them, they
// would show as dark pixels.
std::vector<QRect> DrawnOutline(const QImage& picture);
