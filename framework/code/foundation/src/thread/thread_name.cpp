#include "vorn/thread/thread_name.h"

#include <pthread.h>

namespace Vorn {

namespace {

// The system's limit for a thread name, without the terminating zero.
constexpr std::size_t kSystemNameBytes = 15;

thread_local std::string currentThreadName;

bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string SystemThreadName(const std::string& name) {
    std::string visible = name.substr(0, name.find('\0'));
    if (visible.size() <= kSystemNameBytes) {
        return visible;
    }
    std::size_t end = kSystemNameBytes;
    while (end > 0 && IsUtf8Continuation(visible[end])) {
        --end;
    }
    return visible.substr(0, end);
}

void SetCurrentThreadName(const std::string& name) {
    currentThreadName = name;
    // A refusal by the system leaves the thread with its earlier name; nothing more to do.
    (void)pthread_setname_np(pthread_self(), SystemThreadName(name).c_str());
}

std::string CurrentThreadName() {
    return currentThreadName;
}

}  // namespace Vorn
