#include "screen_pictures.h"

#include <gtest/gtest.h>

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

TEST_F(ScreenPicturesTest, NoPictureForANameTheResourcesLack) {
    EXPECT_TRUE(pictures_.requestImage("no_such_picture.png", &size_, QSize()).isNull());
    EXPECT_TRUE(size_.isEmpty());
}

}  // namespace
