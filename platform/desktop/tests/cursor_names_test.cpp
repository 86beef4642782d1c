#include "cursor_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"

namespace {

using Vorn::Desktop::CursorThemeSearch;
using Vorn::Desktop::ThemeCursorNames;

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A search path the session's user sets runs to any length, and each theme is looked for in each
// of its folders: only its first folders are looked in, within its first bytes. A theme's cursors
// in a folder past either bound are not found, and what was left out is logged.
TEST(ThemeCursorNamesTest, OnlyTheSearchPathsFirstFoldersAreLookedIn) {
    Vorn::Testing::TempFolder icons("vorn-cursor-path");
    icons.Write("first/default/cursors/first_arrow", "cursor");
    icons.Write("last/default/cursors/last_arrow", "cursor");
    const std::string first = icons.Path("first");
    const std::string last = icons.Path("last");
    std::string manyFolders = first;
    for (int folder = 0; folder < 40; ++folder) {
        manyFolders += ":" + icons.Path("missing" + std::to_string(folder));
    }
    const struct {
        std::string label;
        std::string path;
        bool lastLookedIn;
    } cases[] = {
        {"two folders", first + ":" + last, true},
        {"forty folders between", manyFolders + ":" + last, false},
        {"a long folder between", first + ":/" + std::string(9000, 'x') + ":" + last, false},
    };
    for (const auto& c : cases) {
        Vorn::Testing::LogCapture log;
        CursorThemeSearch search;
        search.path = c.path;
        const auto names = ThemeCursorNames(search);
        EXPECT_TRUE(Has(names, "first_arrow")) << c.label;
        EXPECT_EQ(Has(names, "last_arrow"), c.lastLookedIn) << c.label;
        EXPECT_EQ(log.Has(Vorn::LogFailure, "folders more than are looked in"), !c.lastLookedIn)
            << c.label;
    }
}

}  // namespace
