#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vorn/system/session_info.h"

namespace Vorn {
namespace Linux {

using SessionList = std::vector<std::unique_ptr<SessionInfo>>;
using SessionSource = std::function<SessionList()>;

// The sessions WinSession works with: SessionInfo::EnumerateAll, unless a test put a stand-in in
// place.
SessionList ListSessions();

// Puts a stand-in source in place while it lives.
class ScopedSessionSource {
public:
    explicit ScopedSessionSource(SessionSource source);
    ScopedSessionSource(const ScopedSessionSource&) = delete;
    ScopedSessionSource& operator=(const ScopedSessionSource&) = delete;
    ~ScopedSessionSource();

private:
    SessionSource previous_;
};

}  // namespace Linux
}  // namespace Vorn
