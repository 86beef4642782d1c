#include "view/drawn_outline.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegion>

namespace {

QRegion Covered(const std::vector<QRect>& outline) {
    QRegion region;
    for (const QRect& rect : outline) {
        region += rect;
    }
    return region;
}

// A ring over a soft shadow on a transparent ground, as the air-mouse window draws it.
TEST(DrawnOutline, KeepsTheOpaqueRingAndLeavesOutTheGroundAndTheShadow) {
    QImage picture(60, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(12, 12, 40, 40), QColor(0, 0, 0, 120));  // the shadow
    painter.fillRect(QRect(10, 10, 40, 40), QColor(0xFF, 0x4D, 0x00));
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(QRect(20, 20, 20, 20), Qt::transparent);  // the ring's hole
    painter.end();

    const QRegion expected = QRegion(10, 10, 40, 40) - QRegion(20, 20, 20, 20);
    EXPECT_EQ(Covered(DrawnOutline(picture)), expected);
    // Equal runs of neighbouring lines are one rectangle: above, beside and below the hole.
    EXPECT_EQ(DrawnOutline(picture).size(), 4u);
}

// A half-black face with a white mark on it, as the mode hint draws its pill: a face to be seen,
// kept whole when every drawn pixel counts, and only the mark otherwise.
TEST(DrawnOutline, KeepsAHalfTransparentFaceOnlyWhenEveryDrawnPixelCounts) {
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(5, 2, 30, 16), QColor(0, 0, 0, 128));
    painter.fillRect(QRect(15, 6, 10, 8), Qt::white);
    painter.end();

    EXPECT_EQ(Covered(DrawnOutline(picture, kAnyDrawn)), QRegion(5, 2, 30, 16));
    EXPECT_EQ(Covered(DrawnOutline(picture)), QRegion(15, 6, 10, 8));
}

TEST(DrawnOutline, AFullyTransparentPictureHasNoOutline) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    EXPECT_TRUE(DrawnOutline(picture).empty());
}

}  // namespace
