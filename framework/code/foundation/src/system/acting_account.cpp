/*
 * Keeps an optional account id per thread; each scope saves the previous value and restores it, so
 * scopes must end in reverse order.
 */
#include "vorn/system/acting_account.h"

namespace Vorn {

namespace {

thread_local std::optional<std::uint32_t> threadAccount;

}  // namespace

ActingAccount::ActingAccount(std::uint32_t uid) : outer_(threadAccount) {
    threadAccount = uid;
}

ActingAccount::~ActingAccount() {
    threadAccount = outer_;
}

std::optional<std::uint32_t> ActingAccount::Current() {
    return threadAccount;
}

}  // namespace Vorn
