/*
 * Presents a process as a token, which is an open descriptor of the process's folder under /proc.
 * GetInformation reads the credentials through that descriptor, has DescribeToken put the
 * requested class into text, and hands the text back as bytes. GetUserAccount builds on it by
 * passing the user's SID text to WinSID::LookupAccount.
 */
#include "vorn/system/win_token.h"

#include <fcntl.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "process_credentials.h"

namespace Vorn {

namespace {

std::error_code Success() {
    return std::error_code(0, std::system_category());
}

std::error_code SystemError(int code) {
    return std::error_code(code, std::system_category());
}

std::error_code CapabilityText(pid_t pid, std::string& text) {
    cap_t capabilities = ::cap_get_pid(pid);
    if (capabilities == nullptr) {
        return SystemError(errno);
    }
    ssize_t length = 0;
    char* raw = ::cap_to_text(capabilities, &length);
    // Saved before cap_free, which could change errno; it matters only when cap_to_text failed.
    const int error = errno;
    ::cap_free(capabilities);
    if (raw == nullptr) {
        return SystemError(error);
    }
    text.assign(raw, static_cast<size_t>(length));
    ::cap_free(raw);
    return std::error_code();
}

std::error_code DescribeToken(int informationClass, const ProcessCredentials& credentials,
                              std::string& text) {
    switch (informationClass) {
        case WinToken::TokenUser:
        case WinToken::TokenOwner:
            text = WinSID::FromUserId(credentials.uid);
            return std::error_code();
        case WinToken::TokenPrimaryGroup:
            text = WinSID::FromGroupId(credentials.gid);
            return std::error_code();
        case WinToken::TokenGroups:
            for (gid_t group : credentials.groups) {
                // Each group's SID ends with a newline, and no groups give an empty text with
                // success. The loop appends, so it relies on the caller passing an empty text.
                text += WinSID::FromGroupId(group) + "\n";
            }
            return std::error_code();
        case WinToken::TokenPrivileges:
            return CapabilityText(credentials.pid, text);
        default:
            return SystemError(EINVAL);
    }
}

}  // namespace

WinToken WinToken::OpenProcessToken() {
    const std::string folder = "/proc/" + std::to_string(::getpid());
    // A failed open is not reported here: its result goes into the token as it is.
    return WinToken(WinHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

std::pair<std::error_code, bool> WinToken::GetInformation(NativeHandle token, int informationClass,
                                                          std::vector<uint8_t>& buffer) {
    ProcessCredentials credentials;
    if (auto error = ReadProcessCredentials(token, credentials)) {
        return {error, false};
    }
    std::string text;
    if (auto error = DescribeToken(informationClass, credentials, text)) {
        return {error, false};
    }
    // Reached only when both steps succeeded, so after an error the caller's buffer is unchanged.
    // No closing zero is added; the size of the buffer is the length of the text.
    buffer.assign(text.begin(), text.end());
    return {Success(), true};
}

std::pair<std::error_code, std::shared_ptr<WinSID::Account>> WinToken::GetUserAccount() const {
    std::vector<uint8_t> buffer;
    auto result = GetInformation(Get(), TokenUser, buffer);
    if (!result.second) {
        return {result.first, nullptr};
    }
    // TokenUser gives a bare SID without a newline, which LookupAccount needs because it refuses
    // extra characters after the id.
    return WinSID::LookupAccount(std::string(buffer.begin(), buffer.end()));
}

}  // namespace Vorn
