/*
 * Tells whether the active window belongs to a program of the given name. The window's process id
 * comes from the window list, and the process name is compared without regard to ASCII case or an
 * ".exe" ending.
 */
#include "libs/common/utils/foreground_process.h"

#include <cctype>

#include "vorn/desktop/windows.h"
#include "vorn/system/process.h"

namespace libs::common::utils {

namespace {

std::string Comparable(const std::string& name) {
    std::string lower;
    for (const unsigned char c : name) {
        // Bytes of UTF-8 letters, 0x80 and up, stay untouched.
        lower += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    }
    const std::string suffix = ".exe";
    // A name that is only ".exe" is kept whole.
    if (lower.size() > suffix.size() &&
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
        lower.resize(lower.size() - suffix.size());
    }
    return lower;
}

uint32_t ForegroundProcessId() {
    const auto active = Vorn::Desktop::GetActiveWindow();
    if (!active) {
        return 0;
    }
    for (const Vorn::Desktop::WindowInfo& window : Vorn::Desktop::ListWindows()) {
        if (window.id == *active) {
            return window.pid;
        }
    }
    // The active window may have closed before the list was taken.
    return 0;
}

}  // namespace

bool IsForegroundProcess(const std::string& imageName) {
    const uint32_t pid = ForegroundProcessId();
    if (pid == 0) {
        return false;
    }
    const auto process = Vorn::Process::FindById(pid);
    // "Notepad.EXE" and "notepad" compare equal.
    return process && Comparable(process->GetName()) == Comparable(imageName);
}

}  // namespace libs::common::utils
