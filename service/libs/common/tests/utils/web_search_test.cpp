#include "libs/common/utils/web_search.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include "libs/common/utils/shell_execute.h"
#include "libs/common/utils/start_menu_apps.h"
#include "utils_desktop_fixture.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"

namespace {

using ::testing::HasSubstr;

TEST(WebSearchUrlTest, EncodesTheKeywordIntoAnHttpsLinkOnTheSearchHost) {
    struct Case {
        std::string keyword;
        std::string query;
    };
    // Encoding goes byte by byte over UTF-8, so each of the two Chinese characters gives three
    // escapes. A space becomes %20 rather than a plus sign, and the quote is escaped while the
    // hyphens stay. An empty keyword still gives a link, with nothing after "wd=".
    const Case cases[] = {
        {"weather", "weather"},
        {"天气", "%E5%A4%A9%E6%B0%94"},
        {"a b&c=d#e/f?g", "a%20b%26c%3Dd%23e%2Ff%3Fg"},
        {"x\" --flag", "x%22%20--flag"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libs::common::utils::WebSearchUrl(c.keyword),
                  std::string("https://") + libs::common::utils::kDefaultWebSearchHost +
                      "/s?wd=" + c.query)
            << c.keyword;
    }
}

TEST(WebSearchUrlTest, AcceptsOnlyAHostAsSearchHost) {
    struct Case {
        std::string host;
        bool accepted;
    };
    // A host may carry a port, but 0 and 99999 fall outside 1 to 65535. A scheme, a path, a user
    // part, a space or a leading hyphen is refused as well.
    const Case cases[] = {
        {"search.example", true},
        {"127.0.0.1:8443", true},
        {"evil.example/path", false},
        {"user@evil.example", false},
        {"http://x", false},
        {"x:0", false},
        {"x:99999", false},
        {"", false},
        {"-x", false},
        {"a b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libs::common::utils::SetWebSearchHost(c.host), c.accepted) << c.host;
    }
    // The eight refused hosts came after this one, so it still being in use shows that a refusal
    // leaves the setting unchanged.
    EXPECT_EQ(libs::common::utils::WebSearchUrl("q"), "https://127.0.0.1:8443/s?wd=q");
    EXPECT_TRUE(libs::common::utils::SetWebSearchHost(libs::common::utils::kDefaultWebSearchHost));
}

class WebSearchTest : public UtilsDesktopTest {};

TEST_F(WebSearchTest, OpensTheSearchPageInTheUsersBrowser) {
    EXPECT_TRUE(libs::common::utils::WebSearch("天气 today"));
    // The browser is a separate process, so its file may appear only after WebSearch has returned.
    ASSERT_TRUE(Vorn::Testing::Eventually([] { return access(RecordFile().c_str(), F_OK) == 0; }));
    EXPECT_THAT(Vorn::Testing::ReadText(RecordFile()),
                HasSubstr("arg=https://www.baidu.com/s?wd=%E5%A4%A9%E6%B0%94%20today\n"));
}

TEST_F(WebSearchTest, RefusesWhatCannotBeOpenedSafely) {
    struct Case {
        std::string target;
        std::vector<std::string> arguments;
    };
    // The last target is a well-formed link; it is the argument beside it that must be refused.
    const Case cases[] = {
        {"", {}},
        {"--help", {}},
        {"no-such-program-here", {}},
        {"https://x/", {"--extra"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(libs::common::utils::ShellExecuteOpen(c.target, c.arguments)) << c.target;
    }
}

}  // namespace
