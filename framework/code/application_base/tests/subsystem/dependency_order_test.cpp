#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "subsystem/plugin_library_scan.h"

namespace {

using Vorn::DependencyMap;

std::list<std::string> Sorted(std::list<std::string> names, const DependencyMap& needs) {
    Vorn::SortByDependencies<std::string>(names, needs,
                                          [](const std::string& name) { return name; });
    return names;
}

TEST(DependencyOrderTest, MergeGivesTheLoadersOrder) {
    struct Case {
        std::list<std::string> listed;
        DependencyMap needs;
        std::list<std::string> expected;
    };
    const Case cases[] = {
        {{"A", "B"}, {{"A", {"B"}}}, {"A", "B"}},  // no dependencies: never moves ahead
        {{"A", "B", "C"}, {{"A", {"B"}}, {"B", {"C"}}}, {"B", "A", "C"}},
        {{"A", "B"}, {{"A", {"B"}}, {"B", {"A"}}}, {"A", "B"}},  // naming each other: kept
        {{"B", "A"}, {{"A", {"X"}}, {"B", {"A"}}}, {"A", "B"}},
        // The halves are (D, C) and (B, A): within them A moves ahead of B; in the merge A
        // moves ahead of D, which needs it, and B, which needs nothing new, stays behind C.
        {{"D", "C", "B", "A"}, {{"D", {"A"}}, {"B", {"A"}}, {"A", {"Z"}}}, {"A", "D", "C", "B"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sorted(c.listed, c.needs), c.expected);
    }
}

}  // namespace
