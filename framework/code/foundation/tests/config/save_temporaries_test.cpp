#include "config/save_temporaries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/file_replacement.h"
#include "config/temp_folder.h"

namespace {

// The id of a process that has ended (and been reaped), so no process has it for now.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A save killed between writing its temporary file and renaming it leaves the temporary behind;
// the next save of the same file clears such leftovers, and only those.
TEST(SaveTemporaries, ASaveRemovesWhatKilledSavesOfTheSameFileLeft) {
    TempFolder folder;
    const std::string target = folder.Path("settings.ini");
    const pid_t ended = EndedProcessId();
    const std::vector<std::string> stale = {Vorn::SaveTemporaryName(target, ended, 1),
                                            Vorn::SaveTemporaryName(target, ended, 4294967295u)};
    const std::vector<std::string> kept = {
        Vorn::SaveTemporaryName(target, ::getpid(), 999),  // this process: may be a save in flight
        Vorn::SaveTemporaryName(target, ::getppid(), 1),   // a live process
        Vorn::SaveTemporaryName(folder.Path("other.ini"), ended, 1),  // another file's
        target + ".tmp-" + std::to_string(ended),                     // not a save's name
        target + ".tmp-" + std::to_string(ended) + "-1x",
        target + ".tmp-x" + std::to_string(ended) + "-1",
        target + ".tmp-99999999999999999999-1",
    };
    for (const auto& path : stale) {
        WriteText(path, "half a save");
    }
    for (const auto& path : kept) {
        WriteText(path, "keep");
    }
    const std::string folderNamedLikeOne = Vorn::SaveTemporaryName(target, ended, 2);
    ASSERT_EQ(::mkdir(folderNamedLikeOne.c_str(), 0700), 0);
    const std::string linkNamedLikeOne = Vorn::SaveTemporaryName(target, ended, 3);
    ASSERT_EQ(::symlink(kept[0].c_str(), linkNamedLikeOne.c_str()), 0);

    Vorn::ReplaceFileContents(target, "k=v\n");

    EXPECT_EQ(ReadText(target), "k=v\n");
    for (const auto& path : stale) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const auto& path : kept) {
        EXPECT_EQ(ReadText(path), "keep") << path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folderNamedLikeOne));
    EXPECT_TRUE(std::filesystem::is_symlink(linkNamedLikeOne));
}

}  // namespace
