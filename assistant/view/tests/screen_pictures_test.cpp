#include "screen_pictures.h"

#include <gtest/gtest.h>

#include <memory>

#include "picture_stock.h"

#include <fstream>
#include <string>

namespace {

// True once an image format plug-in is mapped into this process.
bool AnImageFormatPluginIsLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/imageformats/") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class ScreenPicturesTest : public ::testing::Test {
protected:
    ScreenPictures pictures_;
    QSize size_;
};

// First in the program: nothing has loaded a plug-in before it.
TEST_F(ScreenPicturesTest, ReadsAPngPictureAtItsSizeWithoutLoadingImageFormatPlugins) {
    const QImage picture = pictures_.requestImage("device_online.png", &size_, QSize());
    EXPECT_EQ(picture.size(), QSize(400, 380));
    EXPECT_EQ(size_, QSize(400, 380));
    EXPECT_FALSE(AnImageFormatPluginIsLoaded());
}

TEST_F(ScreenPicturesTest, FitsASourceSizeKeepingProportions) {
    const QImage picture = pictures_.requestImage("device_online.png", &size_, QSize(200, 200));
    EXPECT_EQ(picture.size(), QSize(200, 190));
    EXPECT_EQ(size_, QSize(200, 190));
}

TEST_F(ScreenPicturesTest, ReadsPicturesWithAlphaPremultiplied) {
    const QImage picture = pictures_.requestImage("device_online.png", &size_, QSize());
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST_F(ScreenPicturesTest, NoPictureForANameTheResourcesLack) {
    EXPECT_TRUE(pictures_.requestImage("no_such_picture.png", &size_, QSize()).isNull());
    EXPECT_TRUE(size_.isEmpty());
}

// Each stocked picture is handed out once, the same as a read of its own; what the stock lacks
// is noted and read instead, and what nobody took is let go.
TEST(PictureStockTest, HandsOutEachDecodedPictureOnceAndNotesWhatItLacks) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    auto stock = std::make_shared<PictureStock>(
        application,
        QStringList{"device_online.png", "logo_24.png", "no_such_picture.png", "brush_big.png"});
    ScreenPictures pictures(stock);
    QSize size;

    const QImage stocked = pictures.requestImage("device_online.png", &size, QSize());
    EXPECT_EQ(stocked, ScreenPictures::Read("device_online.png", QSize()));
    EXPECT_EQ(size, QSize(400, 380));
    EXPECT_FALSE(stock->Take("device_online.png").has_value());

    // Asked for at another size: read scaled, and the stocked one stays.
    EXPECT_EQ(pictures.requestImage("logo_24.png", &size, QSize(12, 12)).size(), QSize(12, 12));
    EXPECT_EQ(pictures.requestImage("common_close.png", &size, QSize()),
              ScreenPictures::Read("common_close.png", QSize()));
    EXPECT_TRUE(pictures.requestImage("no_such_picture.png", &size, QSize()).isNull());

    EXPECT_EQ(stock->Missed(),
              (QStringList{"device_online.png", "common_close.png", "no_such_picture.png"}));
    EXPECT_EQ(stock->DropRest(), (QStringList{"brush_big.png", "logo_24.png"}));
    EXPECT_FALSE(stock->Take("brush_big.png").has_value());
}

}  // namespace
