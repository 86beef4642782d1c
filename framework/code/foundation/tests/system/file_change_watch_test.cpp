// inotify queues an event before the call that caused it returns, so each step below is seen (or
// not) by the TakeChanges right after it, without waiting.
#include "vorn/system/file_change_watch.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "temp_tree.h"

namespace Vorn {
namespace {

using Change = FileChangeWatch::Change;

// One change to the tree and whether the watch must report it.
struct Step {
    const char* what;
    std::function<void(const TempTree&)> action;
    bool noticed;
};

// The steps share one tree and one watch, so each starts from what those before it left, and their
// order matters. A failed ASSERT leaves only this function, not the calling test.
void RunSteps(const TempTree& tree, FileChangeWatch& watch, const std::vector<Step>& steps) {
    ASSERT_TRUE(watch.Complete());
    ASSERT_GE(watch.Descriptor(), 0);
    for (const Step& step : steps) {
        step.action(tree);
        EXPECT_EQ(watch.TakeChanges(), step.noticed) << step.what;
        // One action can queue several events, such as making a file and writing it. The first
        // call must take them all, or the rest would be counted for the next step.
        EXPECT_FALSE(watch.TakeChanges()) << step.what << ": drained";
    }
}

// On Linux a rename replaces an existing target. Both names lie in the same tree, so it stays
// within one file system.
void Rename(const TempTree& tree, const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(tree.Path(from).c_str(), tree.Path(to).c_str()), 0);
}

TEST(FileChangeWatch, TellsTheChangesAskedForOfTheFilesAskedFor) {
    TempTree tree;
    tree.Write("other", "");
    FileChangeWatch watch;
    // The two files ask for different changes, so the same action can count for one and not for
    // the other: making or removing "hive" is told, making or removing "hive-wal" is not.
    watch.AddFile(tree.Path("hive"), Change::Written | Change::Made | Change::Removed);
    watch.AddFile(tree.Path("hive-wal"), Change::Written);
    // The last two steps show that renames count as well: one into the watched name is told like a
    // file made, one away from it like a file removed.
    RunSteps(
        tree, watch,
        {
            {"the file made", [](auto& t) { t.Write("hive", "1"); }, true},
            {"the file written", [](auto& t) { t.Write("hive", "22"); }, true},
            {"another file written", [](auto& t) { t.Write("other", "1"); }, false},
            {"the file read", [](auto& t) { (void)std::ifstream(t.Path("hive")).get(); }, false},
            {"a companion made, which is not asked for", [](auto& t) { t.Write("hive-wal", ""); },
             false},
            {"the companion written", [](auto& t) { t.Write("hive-wal", "1"); }, true},
            {"the companion removed", [](auto& t) { unlink(t.Path("hive-wal").c_str()); }, false},
            {"the file removed", [](auto& t) { unlink(t.Path("hive").c_str()); }, true},
            {"another file renamed into place", [](auto& t) { Rename(t, "other", "hive"); }, true},
            {"the file renamed away", [](auto& t) { Rename(t, "hive", "other"); }, true},
        });
}

TEST(FileChangeWatch, FollowsFoldersThatAppearAndGo) {
    TempTree tree;
    FileChangeWatch watch;
    // None of these folders exists yet, so the watch has to follow the path downwards as it
    // appears. Making "a" is already reported although the socket is still missing, so a report
    // means only that a look is worthwhile.
    watch.AddFile(tree.Path("a/b/socket"), Change::Made);
    // The folder is given with a trailing slash and does not exist yet; its own making is
    // reported, and later that of its entries.
    watch.AddFolder(tree.Path("sessions/"), Change::Made | Change::Removed);
    // "c/b" shares a folder name with the watched path but lies under another parent, so it must
    // stay unnoticed. Where "b" and the socket are made in one step, the file may be there before
    // the watch reaches its folder, and must be reported all the same.
    RunSteps(tree, watch,
             {
                 {"an unrelated folder made", [](auto& t) { t.MakeFolders("c/b"); }, false},
                 {"the first folder on the way made", [](auto& t) { t.MakeFolders("a"); }, true},
                 {"the file made with its folder, before the watch followed",
                  [](auto& t) { t.Write("a/b/socket", ""); }, true},
                 {"a sibling of the file made", [](auto& t) { t.Write("a/b/other", ""); }, false},
                 {"the file's folders removed",
                  [](auto& t) { std::filesystem::remove_all(t.Path("a")); }, true},
                 {"the file made again with its folders",
                  [](auto& t) { t.Write("a/b/socket", ""); }, true},
                 {"the watched folder made", [](auto& t) { t.MakeFolders("sessions"); }, true},
                 {"an entry of it made", [](auto& t) { t.Write("sessions/1", ""); }, true},
                 {"an entry renamed into it",
                  [](auto& t) {
                      // The file is first written outside the watched folder, in "c" from the
                      // first step, so only the rename can cause the report.
                      t.Write("c/next", "");
                      Rename(t, "c/next", "sessions/2");
                  },
                  true},
                 {"an entry removed", [](auto& t) { unlink(t.Path("sessions/1").c_str()); }, true},
             });
}

}  // namespace
}  // namespace Vorn
