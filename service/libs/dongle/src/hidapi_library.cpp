/*
 * Keeps a mutex-guarded count of hidapi's users, which decides when hid_init and hid_exit run.
 */
#include "hidapi_library.h"

#include <hidapi.h>

#include <mutex>

namespace libs {
namespace dongle {

namespace {

std::mutex& UsersMutex() {
    static std::mutex mutex;
    return mutex;
}

int users = 0;

}  // namespace

bool HidApiLibrary::Acquire() {
    std::lock_guard<std::mutex> lock(UsersMutex());
    // A failed hid_init leaves the count at 0, so the next call tries it again.
    if (users == 0 && hid_init() != 0) {
        return false;
    }
    ++users;
    return true;
}

void HidApiLibrary::Release() {
    std::lock_guard<std::mutex> lock(UsersMutex());
    if (users > 0 && --users == 0) {
        hid_exit();
    }
}

}  // namespace dongle
}  // namespace libs
