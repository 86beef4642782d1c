#include "vorn/user_helper/user_helper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/update_server/log_capture.h"

namespace {

namespace fs = std::filesystem;
using Vorn::Testing::Eventually;
using Vorn::UserHelpers::UserHelper;

Vorn::Processes::SessionUser Me() {
    return *Vorn::Processes::DescribeUser(geteuid(), {});
}

bool Gone(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

// A message as the channel frames it, for a stand-in helper's printf: the length's bytes in octal.
std::string Framed(const std::string& message) {
    std::string framed;
    for (int i = 0; i < 4; ++i) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o",
                      static_cast<unsigned>((message.size() >> (8 * i)) & 0xFF));
        framed += octal;
    }
    return framed + message;
}

// A stand-in helper: a shell script that writes its process id to `pidFile` first, each start's on
// a line of its own.
std::vector<std::string> StandIn(const std::string& pidFile, const std::string& script) {
    return {"/bin/sh", "-c", "echo $$ >> " + pidFile + "; " + script};
}

std::vector<pid_t> Started(const std::string& pidFile) {
    std::vector<pid_t> pids;
    const std::string text = Vorn::Testing::ReadText(pidFile);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            break;
        }
        pids.push_back(std::stoi(text.substr(at, end - at)));
        at = end + 1;
    }
    return pids;
}

UserHelper::Options StandInOptions(std::vector<std::string> argv) {
    UserHelper::Options options;
    options.name = "test helper";
    options.argv = std::move(argv);
    return options;
}

// The desktop's owner as a test sets it.
struct Desktop {
    std::atomic<uid_t> uid{geteuid()};
    std::atomic<bool> someone{true};
    UserHelper::OwnerLookup Lookup() {
        return [this]() -> std::optional<Vorn::Processes::DesktopOwner> {
            if (!someone) {
                return std::nullopt;
            }
            return Vorn::Processes::DesktopOwner{uid.load(), {}};
        };
    }
    Vorn::Processes::SessionUserLookup Users() {
        return [this]() -> std::optional<Vorn::Processes::SessionUser> {
            if (!someone) {
                return std::nullopt;
            }
            return Vorn::Processes::DescribeUser(uid.load(), {});
        };
    }
    // A helper that follows this desktop, looked at every `watchInterval`.
    UserHelper::Options Following(std::vector<std::string> argv,
                                  std::chrono::milliseconds watchInterval) {
        auto options = StandInOptions(std::move(argv));
        options.desktopOwner = Lookup();
        options.sessionUser = Users();
        options.watchInterval = watchInterval;
        return options;
    }
};

// The stand-ins' pid file in `folder`, which another account's stand-in can write too.
std::string PidFileForTwoAccounts(Vorn::Testing::TempFolder& folder) {
    folder.Write("pids", "");
    const std::string pidFile = folder.Path("pids");
    EXPECT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    EXPECT_EQ(chmod(pidFile.c_str(), 0666), 0);
    return pidFile;
}

// The account "nobody", as another desktop user.
uid_t Nobody() {
    const auto user = Vorn::Processes::DescribeUser(65534, {});
    return user ? user->uid : 0;
}

// Whether the log tells of a helper's end for one of the reasons.
bool LogsEnd(const Vorn::Testing::LogCapture& log, const std::vector<std::string>& reasons) {
    for (const std::string& record : log.Records()) {
        for (const std::string& reason : reasons) {
            if (record.find(" is ended: ") != std::string::npos &&
                record.find(reason) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// A helper that breaks the protocol is ended, with the reason logged, and the next request
// starts a new one. A helper that ends at once is found so either by the request or by the watch
// that looks whether it still runs, whichever comes first.
TEST(UserHelper, AHelperThatDoesNotAnswerAsAgreedIsEndedAndReplaced) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"never answers", "exec sleep 60", {"no answer in time"}},
        {"ends", "exit 0", {"closed the channel", "it had ended by itself"}},
        {"announces more than the bound",
         R"(printf '\377\377\377\177' >&3; exec sleep 60)",
         {"oversized"}},
        {"answers in no known form",
         "printf '" + Framed("x") + "' >&3; exec sleep 60",
         {"no known form"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vorn::Testing::TempFolder folder;
        const std::string pidFile = folder.Path("pids");
        UserHelper helper(StandInOptions(StandIn(pidFile, c.script)));
        for (int round = 0; round < 2; ++round) {
            Vorn::Testing::LogCapture log;
            EXPECT_FALSE(helper.Ask(Me(), "I", std::chrono::milliseconds(500)));
            EXPECT_TRUE(LogsEnd(log, c.reasons)) << ::testing::PrintToString(log.Records());
            ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == round + 1u; }));
            EXPECT_TRUE(Eventually([&] { return Gone(Started(pidFile).back()); }));
        }
    }
}

// What the helper writes goes into the program's log as its own one line: a newline cannot make
// a record of its own, a failure's text is escaped as well, and a helper that says too much is
// heard for a minute only up to its share.
TEST(UserHelper, WhatAHelperSaysIsLoggedAsItsOwnEscapedLine) {
    Vorn::Testing::TempFolder folder;
    const std::string forged = "x\n2026-12-18 [Error] Vorn::Security forged: root password changed";
    std::string script = "printf '" + Framed("l2" + forged) + "' >&4; ";
    script +=
        "i=0; while [ $i -lt 60 ]; do printf '" + Framed("l1flood") + "' >&4; i=$((i+1)); done; ";
    script += "printf '" + Framed("0no\nvolume") + "' >&3; exec sleep 60";
    auto options = StandInOptions(StandIn(folder.Path("pids"), script));
    options.tellsEvents = true;
    std::atomic<int> events{0};
    options.onEvent = [&](const UserHelper::Event&) { ++events; };
    UserHelper helper(std::move(options));
    Vorn::Testing::LogCapture log;
    const auto answer = helper.Ask(Me(), "I", std::chrono::seconds(5));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->done);
    EXPECT_EQ(answer->text, "no\\nvolume");
    ASSERT_TRUE(Eventually(
        [&] { return log.Has(Vorn::LogFailure, "says more; it is not logged for a minute"); }));
    const std::vector<std::string> records = log.Records();
    int says = 0;
    for (const std::string& record : records) {
        if (record.find("test helper of uid " + std::to_string(geteuid()) + " says: ") !=
            std::string::npos) {
            ++says;
        }
        EXPECT_EQ(record.find('\n'), std::string::npos) << record;
    }
    EXPECT_EQ(says, UserHelper::kLoggedLinesPerMinute);
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "x\\n2026-12-18 [Error] Vorn::Security forged"));
    EXPECT_EQ(events.load(), 0);  // log lines are the helper object's own
}

// A helper that says why it ends and ends is heard to its last line, though the request that
// found it gone lets go of its events at once.
TEST(UserHelper, AHelperThatEndsIsHeardToItsLastLine) {
    Vorn::Testing::TempFolder folder;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string words = "the display went away, round " + std::to_string(round);
        auto options = StandInOptions(
            StandIn(folder.Path("pids"), "printf '" + Framed("l2" + words) + "' >&4; exit 1"));
        options.tellsEvents = true;
        UserHelper helper(std::move(options));
        Vorn::Testing::LogCapture log;
        EXPECT_FALSE(helper.Ask(Me(), "I", std::chrono::seconds(5)));
        EXPECT_TRUE(Eventually([&] { return log.Has(Vorn::LogFailure, words); }))
            << ::testing::PrintToString(log.Records());
    }
}

// Another kind of event reaches the handler with the helper's number and user.
TEST(UserHelper, AnEventReachesTheHandlerWithItsHelpersUser) {
    Vorn::Testing::TempFolder folder;
    const std::string script =
        "printf '" + Framed("k7") + "' >&4; printf '" + Framed("1") + "' >&3; exec sleep 60";
    auto options = StandInOptions(StandIn(folder.Path("pids"), script));
    std::mutex mutex;
    std::vector<UserHelper::Event> seen;
    options.onEvent = [&](const UserHelper::Event& event) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(event);
    };
    UserHelper helper(std::move(options));
    const auto answer = helper.Ask(Me(), "I", std::chrono::seconds(5));
    ASSERT_TRUE(answer && answer->done);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !seen.empty();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen.front().kind, 'k');
    EXPECT_EQ(seen.front().text, "7");
    EXPECT_EQ(seen.front().user, geteuid());
    EXPECT_EQ(seen.front().helper, answer->helper);
}

// The desktop goes to another account while a request waits for the last user's helper: the
// request lets go at once rather than at its deadline, and that helper is ended.
TEST(UserHelper, ARequestWaitingWhenTheDesktopChangesHandsLetsGoAtOnce) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    Desktop desktop;
    auto options = StandInOptions(StandIn(pidFile, "exec sleep 60"));
    options.desktopOwner = desktop.Lookup();
    UserHelper helper(std::move(options));
    auto waiting = std::async(std::launch::async,
                              [&] { return helper.Ask(Me(), "I", std::chrono::minutes(5)); });
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 1; }));
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    desktop.uid = geteuid() + 1;
    // A safety net far short of the request's own wait.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(Eventually([&] { return Gone(Started(pidFile).front()); }));
}

// A following helper runs for the desktop's user without being asked, is ended when another
// account has the desktop and started for that one; and one that keeps ending is started again
// after a growing pause, not at every look.
TEST(UserHelper, AFollowingHelperRunsForWhoeverHasTheDesktop) {
    if (Nobody() == 0) {
        GTEST_SKIP() << "no account \"nobody\" to hand the desktop to";
    }
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = PidFileForTwoAccounts(folder);
    Desktop desktop;
    desktop.someone = false;
    auto options =
        desktop.Following(StandIn(pidFile, "exec sleep 60"), std::chrono::milliseconds(50));
    UserHelper helper(std::move(options));
    helper.Follow();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Started(pidFile).empty());  // nobody has the desktop
    desktop.someone = true;
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 1; }));
    const pid_t first = Started(pidFile).front();
    desktop.someone = false;  // nobody known ends nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Gone(first));
    Vorn::Testing::LogCapture log;
    desktop.uid = Nobody();
    desktop.someone = true;
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 2; }))
        << ::testing::PrintToString(log.Records());
    EXPECT_TRUE(Eventually([&] { return Gone(first); }));
    const pid_t next = Started(pidFile).back();
    struct stat process {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(next)).c_str(), &process), 0);
    EXPECT_EQ(process.st_uid, Nobody());
    helper.Stop();
    EXPECT_TRUE(Eventually([&] { return Gone(next); }));
}

TEST(UserHelper, AFollowingHelperThatKeepsEndingIsStartedAgainAfterAGrowingPause) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    Desktop desktop;
    auto options = desktop.Following(StandIn(pidFile, "exit 1"), std::chrono::milliseconds(20));
    UserHelper helper(std::move(options));
    Vorn::Testing::LogCapture log;
    helper.Follow();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    helper.Stop();
    // Starts at 0, 0.5, 1.5 s (and one more where the machine is slow to look); at every look it
    // would be some 150.
    const std::size_t starts = Started(pidFile).size();
    EXPECT_GE(starts, 2u);
    EXPECT_LE(starts, 4u);
    int failures = 0;
    for (const std::string& record : log.Records()) {
        failures += record.find("ended by itself") != std::string::npos &&
                    record.rfind(std::to_string(Vorn::LogFailure), 0) == 0;
    }
    EXPECT_EQ(failures, 1);  // one run of ends, logged once
}

// The pause that a helper ending again and again earned its account holds nothing of the next
// account's: once the desktop changes hands, the next owner's helper starts at the watch's next
// look, not when the last owner's pause (4 s by then, and growing) is over.
TEST(UserHelper, TheNextOwnersHelperWaitsForNoPauseOfTheLastOwners) {
    if (geteuid() != 0 || Nobody() == 0) {
        GTEST_SKIP() << "another account's helper needs root and the account nobody";
    }
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = PidFileForTwoAccounts(folder);
    Desktop desktop;
    // Root's helper ends at once; the other account's stays.
    auto options =
        desktop.Following(StandIn(pidFile, R"sh([ "$(id -u)" = 0 ] && exit 1; exec sleep 60)sh"),
                          std::chrono::milliseconds(20));
    UserHelper helper(std::move(options));
    Vorn::Testing::LogCapture log;
    helper.Follow();
    // Starts at 0, 0.5, 1.5, 3.5 and 7.5 s: once the watch has seen the fifth end (it looks every
    // 20 ms), the pause before the next one is 8 s.
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 5; }));
    ASSERT_TRUE(Eventually([&] { return Gone(Started(pidFile).back()); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    desktop.uid = Nobody();
    const auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 6; }));
    // Far below the last owner's pause; far above a look of the watch and a start.
    EXPECT_LT(std::chrono::steady_clock::now() - changed, std::chrono::seconds(4));
    // Its process is the other account's once it runs the program (the shell that wrote its id
    // may still be changing hands).
    const std::string next = "/proc/" + std::to_string(Started(pidFile).back());
    EXPECT_TRUE(Eventually([&] {
        struct stat process {};
        return stat(next.c_str(), &process) == 0 && process.st_uid == Nobody();
    }));
    helper.Stop();
}

// Whether a thread of this process has that name.
bool ThreadRuns(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm = Vorn::Testing::ReadText((task.path() / "comm").string());
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        if (comm == name) {
            return true;
        }
    }
    return false;
}

// The watch of the desktop's owner runs while a helper does, and no longer: once the helper is
// ended, whether the desktop went to another account, it ended by itself or it was stopped, the
// watch's thread ends too; the next helper has it again.
TEST(UserHelper, TheWatchRunsOnlyWhileAHelperRuns) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    Desktop desktop;
    auto options =
        StandInOptions(StandIn(pidFile, "printf '" + Framed("1") + "' >&3; exec sleep 60"));
    options.desktopOwner = desktop.Lookup();
    options.watchInterval = std::chrono::milliseconds(20);
    options.watchThread = "WatchOfTest";
    UserHelper helper(std::move(options));
    const std::function<void()> ends[] = {
        [&] { desktop.uid = geteuid() + 1; },
        [&] { kill(Started(pidFile).back(), SIGKILL); },
        [&] { helper.Stop(); },
    };
    for (std::size_t i = 0; i < std::size(ends); ++i) {
        SCOPED_TRACE(i);
        desktop.uid = geteuid();
        const auto answer = helper.Ask(Me(), "I", std::chrono::seconds(5));
        ASSERT_TRUE(answer && answer->done);
        ASSERT_TRUE(Eventually([&] { return ThreadRuns("WatchOfTest"); }));
        ends[i]();
        EXPECT_TRUE(Eventually([&] { return Gone(Started(pidFile).back()); }));
        EXPECT_TRUE(Eventually([&] { return !ThreadRuns("WatchOfTest"); }))
            << "the watch runs on without a helper";
    }
}

// A request for the desktop's user that waits behind another while the desktop changes hands is
// refused when its turn comes: it neither reaches the next user's helper nor starts the last
// user's again.
TEST(UserHelper, ARequestThatWaitedWhileTheDesktopChangedHandsIsRefused) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    Desktop desktop;
    auto options = StandInOptions(StandIn(pidFile, "exec sleep 60"));
    options.desktopOwner = desktop.Lookup();
    options.sessionUser = desktop.Users();
    UserHelper helper(std::move(options));
    auto first = std::async(std::launch::async,
                            [&] { return helper.AskForDesktop("I", std::chrono::minutes(5)); });
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 1; }));
    auto second = std::async(std::launch::async,
                             [&] { return helper.AskForDesktop("I", std::chrono::minutes(5)); });
    ASSERT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    Vorn::Testing::LogCapture log;
    desktop.uid = geteuid() + 1;
    // Safety nets far short of the requests' own waits.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "the desktop changed hands while the request waited"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Started(pidFile).size(), 1u) << "the last user's helper was started again";
}

// What a helper let go of says once it is gone is read for a moment, not as long as something of
// it goes on talking: closing the object takes no longer than that.
TEST(UserHelper, WhatALetGoHelperKeepsSayingHoldsNothingUp) {
    Vorn::Testing::TempFolder folder;
    // A process that left the helper's session keeps its events channel and talks slowly, each
    // message's length first and the rest of it almost two seconds later.
    const std::string message = Framed("l1still here");
    const std::string length = message.substr(0, 16);  // four octal escapes
    const std::string rest = message.substr(16);
    const std::string talkerPid = folder.Path("talker");
    const std::string talker = "setsid sh -c 'while :; do printf \"" + length +
                               "\" >&4; sleep 1.9; printf \"" + rest +
                               "\" >&4; done' & echo $! > " + talkerPid + "; ";
    auto options = StandInOptions(StandIn(folder.Path("pids"), talker + "sleep 0.5; exit 1"));
    options.tellsEvents = true;
    auto helper = std::make_unique<UserHelper>(std::move(options));
    EXPECT_FALSE(helper->Ask(Me(), "I", std::chrono::seconds(5)));
    const auto closing = std::chrono::steady_clock::now();
    helper.reset();
    // The rest of a message is waited for 2 s; the whole of what is drained 0.2 s more.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
    // The talker ends by itself at its next write to the closed channel; sooner here, with the
    // session it leads.
    const pid_t talkerSession = std::stoi(Vorn::Testing::ReadText(talkerPid));
    ::kill(-talkerSession, SIGKILL);
}

// A following helper that cannot be started is tried again after the growing pause, not at each
// look of the watch.
TEST(UserHelper, AFollowingHelperThatCannotStartIsTriedAfterAGrowingPause) {
    Vorn::Testing::TempFolder folder;
    Desktop desktop;
    auto options =
        desktop.Following({folder.Path("missing-helper")}, std::chrono::milliseconds(20));
    UserHelper helper(std::move(options));
    Vorn::Testing::LogCapture log;
    helper.Follow();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    helper.Stop();
    int attempts = 0;
    for (const std::string& record : log.Records()) {
        attempts += record.find("did not start") != std::string::npos;
    }
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 5);  // at each look it would be some 150
}

// A helper whose events break the framing is heard no more: it is let go of, not left running
// with its events unread. The helper breaks them once it has answered, when the test says so (a
// request it is answering when it breaks them goes with it); a helper started after it answers
// and waits.
TEST(UserHelper, AHelperWhoseEventsBreakTheFramingIsLetGo) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    const std::string breakNow = folder.Path("break");
    const std::string script =
        "printf '" + Framed("1") + "' >&3; until mv " + breakNow + " " + folder.Path("broken") +
        R"( 2>/dev/null; do sleep 0.05; done; printf '\377\377\000\000' >&4; )" + "exec sleep 60";
    auto options = StandInOptions(StandIn(pidFile, script));
    options.tellsEvents = true;
    UserHelper helper(std::move(options));
    Vorn::Testing::LogCapture log;
    const auto answer = helper.Ask(Me(), "I", std::chrono::seconds(5));
    ASSERT_TRUE(answer && answer->done);
    Vorn::Testing::WriteText(breakNow, "");
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 1; }));
    EXPECT_TRUE(Eventually([&] { return Gone(Started(pidFile).front()); }));
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "are no longer read"));
    // The reason is told as the helper's end is settled, at the next request.
    EXPECT_TRUE(helper.Ask(Me(), "I", std::chrono::seconds(5)));
    EXPECT_TRUE(log.Has(Vorn::LogFailure, "what it told broke the channel's framing"));
}

// At the program's stop every helper object is closed first: a request waiting for a helper that
// never answers lets go at once, and no request starts a helper afterwards.
TEST(UserHelper, CloseAllLetsEveryRequestGoAndStartsNoHelperAgain) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    UserHelper helper(StandInOptions(StandIn(pidFile, "exec sleep 60")));
    auto waiting = std::async(std::launch::async,
                              [&] { return helper.Ask(Me(), "I", std::chrono::minutes(5)); });
    ASSERT_TRUE(Eventually([&] { return Started(pidFile).size() == 1; }));
    UserHelper::CloseAll();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(Eventually([&] { return Gone(Started(pidFile).front()); }));
    EXPECT_FALSE(helper.Ask(Me(), "I", std::chrono::seconds(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Started(pidFile).size(), 1u);
}

// A helper that puts back what it changed is asked to end and given the time for it; one that
// does not end then is killed all the same.
TEST(UserHelper, AnEndedHelperIsGivenItsGraceAndNoMore) {
    Vorn::Testing::TempFolder folder;
    const std::string pidFile = folder.Path("pids");
    const std::string mark = folder.Path("put-back");
    struct Case {
        const char* name;
        std::string onTerm;
        bool putBack;
    };
    const Case cases[] = {
        {"ends when asked", "echo done > " + mark + "; exit 0", true},
        {"ignores the ask", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mark);
        fs::remove(pidFile);
        const std::string script = "trap '" + c.onTerm + "' TERM; printf '" + Framed("1") +
                                   "' >&3; while :; do sleep 0.05; done";
        auto options = StandInOptions(StandIn(pidFile, script));
        options.endGrace = std::chrono::milliseconds(500);
        UserHelper helper(std::move(options));
        ASSERT_TRUE(helper.Ask(Me(), "I", std::chrono::seconds(5)));
        const pid_t pid = helper.Stop();
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(Eventually([&] { return Gone(pid); }));
        EXPECT_EQ(fs::exists(mark), c.putBack);
    }
}

}  // namespace
