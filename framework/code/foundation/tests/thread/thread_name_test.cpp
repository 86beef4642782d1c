/*
 * Checks that a thread's full name is kept for the program while the system gets a shortened one.
 * Each name is set on a short-lived thread of its own, which leaves the test runner's name alone,
 * and the join makes the results readable afterwards.
 */
#include "vorn/thread/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace {

std::string SystemNameOfThisThread() {
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
}

struct NameCase {
    std::string given;
    std::string shown;
};

TEST(SetCurrentThreadName, KeepsTheFullNameAndShowsAtMostFifteenBytes) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // The cut falls on whole characters: 13 letters and the three-byte sign make 16 bytes, so the
    // sign is dropped entirely, while 12 letters and the sign fill exactly 15. An embedded zero
    // byte ends only the system's name; the kept one has all five bytes.
    const NameCase cases[] = {
        {"", ""},
        {"Timer", "Timer"},
        {"ThreadPool-core", "ThreadPool-core"},  // exactly 15
        {"ThreadPoolSystem-ThreadPool-expansion", "ThreadPoolSyste"},
        {"abcdefghijklm" + euro, "abcdefghijklm"},  // the euro sign would straddle byte 15
        {"abcdefghijkl" + euro, "abcdefghijkl" + euro},
        {std::string(1000, 'x'), std::string(15, 'x')},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        std::string shown;
        std::string kept;
        std::thread([&] {
            Vorn::SetCurrentThreadName(c.given);
            shown = SystemNameOfThisThread();
            kept = Vorn::CurrentThreadName();
        }).join();
        EXPECT_EQ(shown, c.shown) << c.given;
        EXPECT_EQ(kept, c.given);
        EXPECT_EQ(Vorn::SystemThreadName(c.given), c.shown);
    }
}

TEST(SetCurrentThreadName, NamesOnlyTheCallingThread) {
    std::thread([] { Vorn::SetCurrentThreadName("first-one"); }).join();
    std::string other;
    std::thread([&] { other = Vorn::CurrentThreadName(); }).join();
    EXPECT_EQ(other, "");
}

}  // namespace
