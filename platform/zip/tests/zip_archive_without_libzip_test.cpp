// Runs with a file named libzip.so.4 that is no library ahead of the system's on the search path
// (see CMakeLists.txt), as on a system whose libzip is missing or broken.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/zip/zip_archive.h"

namespace {

std::mutex recordsMutex;
std::vector<std::string> records;

void Collect(const char*, int, const char*, int, const char* text) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    records.emplace_back(text);
}

int CountRecords(const std::string& part) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    int count = 0;
    for (const auto& record : records) {
        count += record.find(part) != std::string::npos;
    }
    return count;
}

// An archive without entries: its end-of-central-directory record alone.
const std::string kEmptyArchive("PK\x05\x06" + std::string(18, '\0'));

TEST(ZipArchiveWithoutLibzip, OpeningFailsCleanlyAndTheReasonIsLoggedOnce) {
    Vorn::Testing::TempFolder folder("zip-without-libzip");
    const std::string path = folder.Path("empty.zip");
    Vorn::Testing::WriteText(path, kEmptyArchive);
    Vorn::SetLogHook(Collect);

    for (int attempt = 0; attempt < 2; ++attempt) {
        Vorn::Zip::ZipArchive archive;
        EXPECT_FALSE(archive.Open(path));
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_TRUE(archive.Entries().empty());
        std::ostringstream content;
        EXPECT_FALSE(archive.ReadTo(Vorn::Zip::ZipEntry{}, content));
    }
    EXPECT_EQ(CountRecords("libzip.so.4"), 1);
    Vorn::SetLogHook(nullptr);
}

}  // namespace
