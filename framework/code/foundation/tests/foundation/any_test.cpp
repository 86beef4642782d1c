/*
 * Pins down Any as a value type: exact-type casts, independent copies, moves that empty the
 * source, and destruction. Long strings stand for values kept on the heap, which copies share
 * until one of them is opened for change; small numbers stand for values kept in place. Since
 * sharing is invisible through the values, the tests observe it by comparing data() addresses and
 * by the use count of a held shared_ptr.
 */
#include "vorn/foundation/any.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vorn::Any;
using Vorn::AnyCast;

TEST(AnyTest, ReadsBackOnlyTheExactType) {
    const Any number = 42;
    EXPECT_EQ(AnyCast<int>(number), 42);
    // No numeric conversion takes place, not even a widening one.
    EXPECT_THROW(AnyCast<long>(number), Vorn::bad_any_cast);
    EXPECT_THROW(AnyCast<unsigned int>(number), Vorn::bad_any_cast);

    const Any character = 'a';
    EXPECT_EQ(AnyCast<char>(character), 'a');
    // char and signed char are distinct types in C++, even where char is signed.
    EXPECT_THROW(AnyCast<signed char>(character), Vorn::bad_any_cast);

    // The array decays to a pointer, so the Any holds const char* and not a std::string.
    const Any literal = "text";
    EXPECT_EQ(literal.Type(), typeid(const char*));
    EXPECT_THROW(AnyCast<std::string>(literal), Vorn::bad_any_cast);

    const Any empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Type(), typeid(void));
    try {
        AnyCast<int>(empty);
        FAIL() << "an empty Any gave a value";
    } catch (const Vorn::bad_any_cast& e) {
        EXPECT_STREQ(e.what(), "bad any cast");
    }
    // The pointer form reports a mismatch with nullptr, where the value form throws.
    EXPECT_EQ(AnyCast<int>(&empty), nullptr);
}

TEST(AnyTest, CopiesAreIndependentAndMovesEmptyTheSource) {
    Any text = std::string(100, 'x');  // too big to live in place
    Any copy = text;
    // A cast to a non-const reference gives copy its own string before the append, so text stays
    // at 100 characters and copy has 101.
    AnyCast<std::string&>(copy) += "y";
    EXPECT_EQ(AnyCast<const std::string&>(text), std::string(100, 'x'));
    EXPECT_EQ(AnyCast<std::string>(copy).size(), 101u);

    Any moved = std::move(copy);
    EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(AnyCast<std::string>(moved).size(), 101u);

    Any small = 1.5;
    small = text;  // a heap value replaces an in-place one
    EXPECT_EQ(AnyCast<std::string>(small), std::string(100, 'x'));
    small = static_cast<unsigned char>(7);
    EXPECT_EQ(AnyCast<unsigned char>(small), 7);
}

TEST(AnyTest, SwapExchangesValuesOfAnyKinds) {
    Any a = 1;
    Any b = std::string("two");
    a.Swap(b);
    EXPECT_EQ(AnyCast<std::string>(a), "two");
    EXPECT_EQ(AnyCast<int>(b), 1);

    // The swaps cover a heap value with an in-place one, an empty Any with a full one, and two
    // in-place values. The 1 travels from a to b, to empty and finally to c.
    Any empty;
    empty.Swap(b);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(AnyCast<int>(empty), 1);

    Any c = 3;
    empty.Swap(c);
    EXPECT_EQ(AnyCast<int>(empty), 3);
    EXPECT_EQ(AnyCast<int>(c), 1);
}

TEST(AnyTest, DestroysHeldValuesExactlyOnce) {
    auto tracked = std::make_shared<int>(5);
    {
        std::vector<Any> values;
        values.emplace_back(tracked);
        values.push_back(values.front());  // shares the held copy
        Any moved = std::move(values.back());
        // One count is tracked itself, the other the single heap value shared by the vector's
        // first element and moved. A separate copy in each Any would make it 3.
        EXPECT_EQ(tracked.use_count(), 2);
        values.clear();
        EXPECT_EQ(tracked.use_count(), 2);  // still held by moved
        moved.Reset();
        EXPECT_TRUE(moved.Empty());
    }
    // A held value that leaked would leave 2 here.
    EXPECT_EQ(tracked.use_count(), 1);
}

TEST(AnyTest, CopiesShareAHeapValueUntilOneOfThemIsChanged) {
    const std::string text(100, 'x');
    Any original = text;
    const Any reader = original;
    EXPECT_EQ(AnyCast<const std::string&>(reader).data(),
              AnyCast<const std::string&>(original).data());
    EXPECT_EQ(AnyCast<std::string>(original), text);  // reading by value keeps the sharing
    EXPECT_EQ(AnyCast<const std::string&>(reader).data(),
              AnyCast<const std::string&>(original).data());

    // The pointer stays usable for writing after this call, so original can no longer share its
    // string: later, copied before the append, would otherwise change with it.
    std::string* changed = original.Get<std::string>();  // takes a value of its own first
    EXPECT_NE(changed->data(), AnyCast<const std::string&>(reader).data());
    const Any later = original;  // a value handed out for change is copied, not shared
    *changed += "y";
    EXPECT_EQ(AnyCast<const std::string&>(reader), text);
    EXPECT_EQ(AnyCast<const std::string&>(later), text);
    EXPECT_EQ(AnyCast<const std::string&>(original), text + "y");
}

TEST(AnyTest, ASharedValueMayBeCopiedAndReadFromManyThreads) {
    const Any shared = std::string(64, 'z');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                Any copy = shared;
                if (i % 2 == 0) {
                    AnyCast<std::string&>(copy) += "!";  // a private value, not the shared one
                }
                // Even rounds append one character to the 64, odd rounds read the shared value as
                // it is.
                EXPECT_EQ(AnyCast<const std::string&>(copy).size(), i % 2 == 0 ? 65u : 64u);
            }
        });
    }
    for (auto& thread : threads) {
        // The threads refer to shared on this stack frame, so they must end before it does.
        thread.join();
    }
    EXPECT_EQ(AnyCast<const std::string&>(shared), std::string(64, 'z'));
}

}  // namespace
