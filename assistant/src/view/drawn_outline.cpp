/*
 * Turns the alpha of a picture into rectangles, working from the top line down. RunsOfLine finds
 * the drawn stretches of one line; DrawnOutline keeps them in band, grows them while the next line
 * has the same columns, and moves them to outline once a line differs.
 */
#include "view/drawn_outline.h"

namespace {

std::vector<QRect> RunsOfLine(const QImage& picture, int y, int minimumAlpha) {
    std::vector<QRect> runs;
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    int start = -1;
    // Goes one step past the last pixel: that step counts as not drawn and closes a run touching
    // the right edge. The width test comes first, so line[x] is not read there.
    for (int x = 0; x <= picture.width(); ++x) {
        const bool drawn = x < picture.width() && qAlpha(line[x]) >= minimumAlpha;
        if (drawn && start < 0) {
            start = x;
        } else if (!drawn && start >= 0) {
            // With pixels 3 to 5 drawn, start is 3 and x is 6, giving a width of 3.
            runs.emplace_back(start, y, x - start, 1);
            start = -1;
        }
    }
    return runs;
}

bool SameColumns(const std::vector<QRect>& a, const std::vector<QRect>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].left() != b[i].left() || a[i].width() != b[i].width()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<QRect> DrawnOutline(const QImage& picture, int minimumAlpha) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect> outline;
    std::vector<QRect> band;  // the rectangles still growing downwards
    for (int y = 0; y < image.height(); ++y) {
        std::vector<QRect> runs = RunsOfLine(image, y, minimumAlpha);
        if (SameColumns(band, runs)) {
            for (QRect& rect : band) {
                rect.setHeight(rect.height() + 1);
            }
            continue;
        }
        outline.insert(outline.end(), band.begin(), band.end());
        band = std::move(runs);
    }
    // The last band has no differing line after it to move it out.
    outline.insert(outline.end(), band.begin(), band.end());
    return outline;
}
