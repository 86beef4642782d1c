#include "vorn/system/win_handle.h"

#include <unistd.h>

#include <utility>

namespace Vorn {

WinHandle::WinHandle(WinHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalidHandleValue)) {}

WinHandle& WinHandle::operator=(WinHandle&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kInvalidHandleValue);
    }
    return *this;
}

WinHandle::~WinHandle() {
    Close();
}

void WinHandle::Close() noexcept {
    if (IsInvalid()) {
        return;
    }
    const NativeHandle handle = std::exchange(handle_, kInvalidHandleValue);
    // On Linux the descriptor is gone even when close reports EINTR, so it is never retried.
    ::close(handle);
}

}  // namespace Vorn
