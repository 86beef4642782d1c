#pragma once

#include <sys/types.h>

#include <optional>

namespace Vorn {
namespace Desktop {

// While it lives, the desktop requests of the calling thread (input.h, windows.h, ...) are made
// only while the desktop is still `user`'s: a press taken for one account is refused (logged)
// once the desktop is another account's, instead of acting on the next user's desktop. Scopes
// nest; the innermost counts.
class ForUser {
public:
    explicit ForUser(uid_t user);
    ~ForUser();

    ForUser(const ForUser&) = delete;
    ForUser& operator=(const ForUser&) = delete;

    // The account of the calling thread's innermost scope; nothing outside every scope.
    static std::optional<uid_t> Current();

private:
    std::optional<uid_t> outer_;
};

}  // namespace Desktop
}  // namespace Vorn
