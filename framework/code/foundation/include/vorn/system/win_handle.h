#pragma once

namespace Vorn {

// A kernel object handle. On Linux that is a file descriptor.
using NativeHandle = int;

// The value that stands for "no handle". Every negative value also counts as no handle, since no
// descriptor is negative; descriptor 0 is a real one.
constexpr NativeHandle kInvalidHandleValue = -1;

// Owns one handle. Close releases it; the destructor closes a handle that is still held, so that an
// owner that forgets to call Close leaks nothing.
class WinHandle {
public:
    WinHandle() noexcept = default;
    explicit WinHandle(NativeHandle handle) noexcept : handle_(handle) {}
    WinHandle(WinHandle&& other) noexcept;
    WinHandle& operator=(WinHandle&& other) noexcept;
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    ~WinHandle();

    // Stores the handle without closing the one held before.
    void Set(NativeHandle handle) noexcept { handle_ = handle; }
    NativeHandle Get() const noexcept { return handle_; }
    bool IsInvalid() const noexcept { return handle_ < 0; }
    // Clears the object and closes the handle; an invalid value is left as it is.
    void Close() noexcept;

private:
    NativeHandle handle_ = kInvalidHandleValue;
};

}  // namespace Vorn
