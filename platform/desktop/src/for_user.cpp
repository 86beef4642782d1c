/*
 * Keeps a user per thread for a scope; each scope restores the value it found, so scopes nest.
 */
#include "vorn/desktop/for_user.h"

namespace Vorn {
namespace Desktop {

namespace {

thread_local std::optional<uid_t> threadUser;

}  // namespace

ForUser::ForUser(uid_t user) : outer_(threadUser) {
    threadUser = user;
}

ForUser::~ForUser() {
    threadUser = outer_;
}

std::optional<uid_t> ForUser::Current() {
    return threadUser;
}

}  // namespace Desktop
}  // namespace Vorn
