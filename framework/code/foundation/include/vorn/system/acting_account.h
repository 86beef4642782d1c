#pragma once

#include <cstdint>
#include <optional>

namespace Vorn {

// The account the calling thread acts for, where what it does was asked by one account: a pen
// press of the desktop's user, say. While a scope lives, what the program does for the desktop's
// user on that thread is done only while the desktop is still that account's (the desktop
// helper's requests are refused once it is another's), so that nothing asked by the last user
// reaches the next. Scopes nest; the innermost counts. Kept in the framework's library, so that
// a dynamic subsystem that sets it (the hot keys') and the program that reads it share it.
class ActingAccount {
public:
    explicit ActingAccount(std::uint32_t uid);
    ~ActingAccount();

    ActingAccount(const ActingAccount&) = delete;
    ActingAccount& operator=(const ActingAccount&) = delete;

    // The account of the calling thread's innermost scope; nothing outside every scope.
    static std::optional<std::uint32_t> Current();

private:
    std::optional<std::uint32_t> outer_;
};

}  // namespace Vorn
