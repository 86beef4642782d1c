// The desktop helper runs as the user, whose code may run in it: its answers are read as outside
// input, within the protocol's bounds, and one that is not of the form asked for counts as none.
#include "desktop_answers.h"

#include <gtest/gtest.h>

#include "vorn/desktop/desktop_protocol.h"
#include "vorn/user_helper/helper_fields.h"

namespace {

using Vorn::UserHelpers::FieldWriter;

// Appends the nine fields of one window in the order the reader takes them: id, pid 42, the name
// twice, then 1, x, 0, 100 and 80. Returning the writer lets further windows follow in the same
// answer.
FieldWriter& AddWindow(FieldWriter& writer, std::uint64_t id, const std::string& name,
                       std::int64_t x = 0) {
    return writer.Add(id)
        .Add(std::uint64_t{42})
        .Add(name)
        .Add(name)
        .Add(std::uint64_t{1})
        .Add(x)
        .Add(std::int64_t{0})
        .Add(std::int64_t{100})
        .Add(std::int64_t{80});
}

TEST(DesktopAnswers, NumbersAreDigitsAloneWithinTheirBound) {
    EXPECT_EQ(Vorn::Desktop::AnswerNumber("8", 8), std::optional<std::uint64_t>(8));
    // The bound itself passes, as "8" did above, and 9 is the first number past it. The last entry
    // has 23 digits, more than 64 bits can hold, so it has to be refused and not wrapped round to
    // a small number.
    for (const char* bad : {"", "9", "-1", " 8", "8 ", "+8", "0x8", "99999999999999999999999"}) {
        EXPECT_FALSE(Vorn::Desktop::AnswerNumber(bad, 8)) << "\"" << bad << "\"";
    }
    EXPECT_EQ(Vorn::Desktop::AnswerYesOrNo("1"), std::optional<bool>(true));
    EXPECT_EQ(Vorn::Desktop::AnswerYesOrNo("0"), std::optional<bool>(false));
    EXPECT_FALSE(Vorn::Desktop::AnswerYesOrNo("yes"));
}

TEST(DesktopAnswers, WindowListsBeyondTheirBoundsOrOfAnotherFormAreNone) {
    FieldWriter good;
    AddWindow(good, 7, "Editor", -20);
    const auto windows = Vorn::Desktop::AnswerWindows(good.Text());
    // These two checks end the test on failure, because the lines after them dereference the
    // optional and its first element.
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ((*windows)[0].id, 7u);
    EXPECT_EQ((*windows)[0].pid, 42u);
    EXPECT_EQ((*windows)[0].title, "Editor");
    EXPECT_EQ((*windows)[0].x, -20);

    FieldWriter tooMany;
    // The loop runs once more than the bound allows. Ids start at 1, since window 0 is refused on
    // its own account and would hide what is tested here.
    for (std::size_t i = 0; i <= Vorn::Desktop::kMostWindows; ++i) {
        AddWindow(tooMany, i + 1, "w");
    }
    FieldWriter longName, noId, farOff, cut;
    // One character past the longest name, with every other field valid.
    AddWindow(longName, 7, std::string(Vorn::Desktop::kLongestName + 1, 'x'));
    AddWindow(noId, 0, "w");
    // 2 to the power of 40 fits the signed 64-bit field it is written in, but not a 32-bit int.
    AddWindow(farOff, 7, "w", std::int64_t{1} << 40);
    // A whole, valid window; the case below drops its last byte.
    AddWindow(cut, 7, "w");
    const struct {
        const char* what;
        std::string answer;
    } cases[] = {
        {"more windows than the bound", tooMany.Text()},
        {"a name longer than the bound", longName.Text()},
        {"window 0", noId.Text()},
        {"a coordinate beyond int", farOff.Text()},
        {"a window cut short", cut.Text().substr(0, cut.Text().size() - 1)},
        {"a field announced longer than the answer", std::string("\xff\xff\xff\x7f", 4)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Vorn::Desktop::AnswerWindows(c.answer)) << c.what;
    }
}

TEST(DesktopAnswers, TextListsKeepTheirBounds) {
    FieldWriter names;
    names.Add("left_ptr").Add("xterm");
    // Both bounds are met exactly: two names, the longer of them, "left_ptr", with 8 characters.
    // The next two checks lower one bound at a time by one.
    EXPECT_EQ(Vorn::Desktop::AnswerTexts(names.Text(), 2, 8),
              (std::optional<std::vector<std::string>>({"left_ptr", "xterm"})));
    EXPECT_FALSE(Vorn::Desktop::AnswerTexts(names.Text(), 1, 8)) << "more names than the bound";
    EXPECT_FALSE(Vorn::Desktop::AnswerTexts(names.Text(), 2, 7)) << "a name longer than the bound";
    FieldWriter ids;
    // The first id is well formed, so this shows that one bad field makes the whole list none.
    ids.Add(std::uint64_t{5}).Add("five");
    EXPECT_FALSE(Vorn::Desktop::AnswerWindowIds(ids.Text())) << "a window id that is no number";
}

}  // namespace
