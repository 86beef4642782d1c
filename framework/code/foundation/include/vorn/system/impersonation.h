#pragma once

#include <cstdint>
#include <memory>

namespace Vorn {

class WinToken;

// A scope in which the constructing thread acts as another user: its effective user, group and
// supplementary groups are switched for that thread alone, with no effective capability, and
// switched back when the scope ends; the process stays as dumpable as it was.
// Switching needs the capabilities to set user and group ids (a program run as root has them);
// without them, or without a user to switch to, the thread keeps its own identity. A thread
// started from within the scope begins with the borrowed identity, as threads inherit it.
class Impersonation {
public:
    // Acts as the desktop's user (FindDesktopSession).
    Impersonation();
    // Acts as the user with this uid.
    explicit Impersonation(uint32_t userId);
    // Acts as the token's effective user, group and supplementary groups.
    explicit Impersonation(const WinToken& token);
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;
    // Destroy it on the thread that constructed it.
    ~Impersonation();

    bool IsImpersonating() const;
    // Returns to the thread's own identity; nothing when not impersonating.
    void Revert();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Vorn
