#pragma once

#include <string>

namespace libs {
namespace voice {

// One ready-made answer of a recognition result.
struct ActionReply {
    std::string reply;
    std::string type;  // empty when the result gave none
};

}  // namespace voice
}  // namespace libs
