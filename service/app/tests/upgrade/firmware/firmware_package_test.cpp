/*
 * Builds small zip archives in a temporary folder, hands them to UnpackFirmwarePackage and checks
 * both its result and what is on disk afterwards. MakePackage recreates the package folder for a
 * case, and Everything then lists the whole tree from the temporary root, two levels above the
 * package. A refused archive must therefore leave a listing of just the two folders and the
 * package itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "upgrade/firmware/firmware_package.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/zip_testing/zip_maker.h"

namespace {

namespace fs = std::filesystem;
using app::upgrade::firmware::UnpackFirmwarePackage;
using Vorn::Testing::MakeZip;
using Vorn::Testing::ReadText;
using Vorn::Testing::ZipMakerEntry;

// Each case unpacks into <root>/deep/firmware, so that a name that climbs out lands in a folder
// the test can see.
class FirmwarePackageTest : public testing::Test {
protected:
    fs::path Folder() const { return fs::path(root_.Root()) / "deep" / "firmware"; }
    fs::path Package() const { return Folder() / "package.zip"; }
    // Removes the deep folder first, so that files left there by an earlier case cannot show up in
    // the next listing. A failed assertion ends only this helper, not the calling test.
    void MakePackage(const std::vector<ZipMakerEntry>& entries) {
        fs::remove_all(fs::path(root_.Root()) / "deep");
        fs::create_directories(Folder());
        ASSERT_TRUE(MakeZip(Package().string(), entries));
    }
    // Every file and folder under the root, relative to it.
    std::vector<std::string> Everything() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root_.Root())) {
            names.push_back(fs::relative(entry.path(), root_.Root()).string());
        }
        // Directory iteration has no fixed order, so the names are sorted, and the expected lists
        // must be written in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }

    Vorn::Testing::TempFolder root_{"firmware-package"};
};

TEST_F(FirmwarePackageTest, UnpacksFoldersAndFilesBesideThePackage) {
    MakePackage({{"nested/", "", false},
                 {"nested/inner/", "", false},
                 {"nested/inner/app.bin", "image", false},
                 {"init.dat", "init", false}});
    // Written after MakePackage, which would have deleted it; the init.dat from the archive has to
    // replace it.
    Vorn::Testing::WriteText((Folder() / "init.dat").string(), "an older file");

    ASSERT_TRUE(UnpackFirmwarePackage(Package()));
    EXPECT_EQ(ReadText((Folder() / "nested/inner/app.bin").string()), "image");
    EXPECT_EQ(ReadText((Folder() / "init.dat").string()), "init");
    EXPECT_EQ(Everything(),
              (std::vector<std::string>{"deep", "deep/firmware", "deep/firmware/init.dat",
                                        "deep/firmware/nested", "deep/firmware/nested/inner",
                                        "deep/firmware/nested/inner/app.bin",
                                        "deep/firmware/package.zip"}));
}

TEST_F(FirmwarePackageTest, RefusesTheWholeArchiveWhenOneEntryCouldLeaveTheFolder) {
    const std::string absolute = (fs::path(root_.Root()) / "absolute.bin").string();
    // Each archive starts with a harmless app.bin, so unpacking entry by entry up to the bad one
    // would leave that file behind and fail the listing. For example, sub/../../escaped.bin goes
    // one step down and two up, which resolves to deep/escaped.bin.
    const std::vector<std::vector<ZipMakerEntry>> hostile = {
        {{"app.bin", "fine", false}, {"../escaped.bin", "x", false}},
        {{"app.bin", "fine", false}, {"sub/../../escaped.bin", "x", false}},
        {{"app.bin", "fine", false}, {"../../escaped/", "", false}},
        {{"app.bin", "fine", false}, {absolute, "x", false}},
        {{"app.bin", "fine", false}, {"..\\escaped.bin", "x", false}},
        {{"app.bin", "fine", false}, {"C:/escaped.bin", "x", false}},
        {{"app.bin", "fine", false}, {"link.bin", "../../../escaped.bin", true}},
    };
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        MakePackage(hostile[i]);
        EXPECT_FALSE(UnpackFirmwarePackage(Package())) << "case " << i;
        EXPECT_EQ(Everything(),
                  (std::vector<std::string>{"deep", "deep/firmware", "deep/firmware/package.zip"}))
            << "case " << i;
    }
}

TEST_F(FirmwarePackageTest, RefusesWhatIsNoArchiveOrAnEmptyOne) {
    // No MakePackage call has run yet in this test, so the folder for the text file is created
    // here.
    fs::create_directories(Folder());
    Vorn::Testing::WriteText(Package().string(), "not an archive");
    EXPECT_FALSE(UnpackFirmwarePackage(Package()));
    MakePackage({});
    EXPECT_FALSE(UnpackFirmwarePackage(Package()));
}

}  // namespace
