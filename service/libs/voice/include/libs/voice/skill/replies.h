#pragma once

#include <array>
#include <string>

namespace libs {
namespace voice {
namespace skill {

// What the assistant says when it does what it was asked.
constexpr std::array<const char*, 3> kOkReplies = {"好的", "知道", "收到"};
// What it says when it did not understand.
constexpr std::array<const char*, 3> kUnknownReplies = {"岚朵不知道哦", "岚朵还在学习中呢",
                                                        "岚朵不知道你在说什么哦"};

// One of kOkReplies, picked at random.
std::string RandomOkReply();
// One of kUnknownReplies, picked at random.
std::string RandomUnknownReply();

}  // namespace skill
}  // namespace voice
}  // namespace libs
