/*
 * Answers questions about the process, its user and the machine under one set of function names,
 * using Linux sources. Variable lookups go through a block taken from the process on each call,
 * while the GetUserEnv pair asks the desktop session instead. Facts that hold for the life of the
 * process (system facts, executable path, application versions) are read at first use and kept in
 * function-local statics, whose initialisation C++ makes thread-safe. Failure shows in different
 * ways: some functions throw, others return an empty string, zero or a default Version.
 */
#include "vorn/system/environment.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "system/impl/environment_block.h"
#include "system/impl/known_folders.h"
#include "system/impl/mac_choice.h"
#include "system/impl/machine_sources.h"
#include "system/impl/os_facts.h"
#include "system/impl/session_environment.h"
#include "system/impl/system_file.h"
#include "system/impl/user_account.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/desktop_session.h"
#include "vorn/system/file_version.h"
#include "vorn/system/net_adapter.h"
#include "vorn/system/win_sid.h"

namespace Vorn {
namespace Environment {
namespace {

constexpr const char* kDesktopFolderId = "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}";
// The kernel's value for a process that has no audit session, the largest 32-bit number.
constexpr uint32_t kNoAuditSession = 4294967295u;

// Goes by the effective user, not the real one, so it follows a change of effective id. An account
// that is not found gives an empty string.
std::string OwnAccountHome() {
    auto account = Linux::FindUserAccount(::geteuid());
    return account ? account->home : std::string();
}

// uname and os-release, read once: the kernel cannot change while the process runs.
const Linux::OsFacts& OsFacts() {
    static const Linux::OsFacts facts = Linux::ReadOsFacts();
    return facts;
}

std::string ReadExecutablePath() {
    std::vector<char> buffer(1024);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        // readlink neither adds a terminating zero nor reports truncation. A result that fills the
        // buffer is therefore taken as cut off: 1024 bytes in a buffer of 1024 leads to another
        // try with 2048.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);  // the path may have been cut off
    }
}

// The file and product versions of the executable, read once.
const std::pair<Version, Version>& ApplicationVersions() {
    static const std::pair<Version, Version> versions = [] {
        FileVersion file;
        // A failed load is kept as well: both versions then stay at their defaults until the
        // process ends.
        if (!file.Load(GetExecutablePath())) {
            return std::make_pair(Version(), Version());
        }
        return std::make_pair(file.GetFileVersion(), file.GetProductVersion());
    }();
    return versions;
}

// The home folder of the token's user; nothing when the token names no user with one.
std::optional<std::string> HomeOfToken(const WinToken& token) {
    std::vector<uint8_t> buffer;
    if (!WinToken::GetInformation(token.Get(), WinToken::TokenUser, buffer).second) {
        return std::nullopt;
    }
    // The user's SID is taken as text up to the first zero byte, or the whole buffer when there is
    // none.
    std::string sid(buffer.begin(), std::find(buffer.begin(), buffer.end(), uint8_t{0}));
    uint32_t uid = 0;
    if (!WinSID::ToUserId(sid, uid)) {
        return std::nullopt;
    }
    auto account = Linux::FindUserAccount(uid);
    if (!account || account->home.empty()) {
        return std::nullopt;
    }
    return account->home;
}

// A variable's value; Vorn::NotFoundException with its name when it is not set.
std::string ValueOrNotFound(const std::string& name, std::optional<std::string> value) {
    if (!value) {
        VORN_THROW(NotFoundException, name);
    }
    return std::move(*value);
}

}  // namespace

std::string GetEnv(const std::string& name) {
    return ValueOrNotFound(
        name, Linux::LookupVariable(name, Linux::EnvironmentBlock::FromProcess(), OwnAccountHome));
}

std::string GetEnv(const std::string& name, const std::string& defaultValue) {
    return Linux::LookupVariable(name, Linux::EnvironmentBlock::FromProcess(), OwnAccountHome)
        .value_or(defaultValue);
}

bool HasEnv(const std::string& name) {
    return Linux::LookupVariable(name, Linux::EnvironmentBlock::FromProcess(), OwnAccountHome)
        .has_value();
}

std::string GetUserEnv(const std::string& name) {
    // The session is looked up anew on each call, so the answer can change when another user takes
    // over the desktop.
    return ValueOrNotFound(name, Linux::LookupSessionVariable(name, FindDesktopSession()));
}

std::string GetUserEnv(const std::string& name, const std::string& defaultValue) {
    return Linux::LookupSessionVariable(name, FindDesktopSession()).value_or(defaultValue);
}

std::string GetHomeDir() {
    // Throws NotFoundException, as GetEnv does, when the lookup yields no value.
    return GetEnv("USERPROFILE");
}

std::string GetUserName() {
    auto account = Linux::FindUserAccount(::geteuid());
    return account ? account->name : std::string();
}

// Without a token the folder is resolved from this process's environment and the effective user's
// home. With one, only the token user's home counts. An unknown folder or a user without a home
// gives an empty string, not an exception.
std::string GetKnownFolderPath(const std::string& folderId,
                               const std::shared_ptr<WinToken>& token) {
    if (!token) {
        return Linux::ResolveKnownFolder(folderId, Linux::EnvironmentBlock::FromProcess(),
                                         OwnAccountHome)
            .value_or("");
    }
    // Another user's environment is not ours to read: that user's folders follow the defaults.
    auto home = HomeOfToken(*token);
    if (!home) {
        return std::string();
    }
    // The block holds HOME alone, so that no folder setting of this process can redirect the other
    // user's folders.
    return Linux::ResolveKnownFolder(folderId, Linux::EnvironmentBlock({"HOME=" + *home}),
                                     [&home] { return *home; })
        .value_or("");
}

std::string GetDesktopPath() {
    return GetKnownFolderPath(kDesktopFolderId, nullptr);
}

std::string GetExecutablePath() {
    static const std::string path = ReadExecutablePath();
    return path;
}

Version GetApplicationVersion() {
    return ApplicationVersions().first;
}

Version GetApplicationProductVersion() {
    return ApplicationVersions().second;
}

uint32_t GetCurrentProcessId() {
    return static_cast<uint32_t>(::getpid());
}

uint32_t GetCurrentSessionId() {
    auto text = Linux::ReadFirstLine("/proc/self/sessionid");
    // Only one to ten digits get through, so std::stoull can neither throw on the text nor
    // overflow.
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
        text->size() > 10) {
        return 0;
    }
    unsigned long long id = std::stoull(*text);
    // Zero stands for no session: "3" gives 3, while "4294967295" and anything above it give 0.
    return id >= kNoAuditSession ? 0 : static_cast<uint32_t>(id);
}

uint32_t GetProcessorCount() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which must not be cast to a huge unsigned count; callers get
    // 0 and have to allow for it.
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t GetPhysicalCoreCount() {
    return Linux::CountPhysicalCores(Linux::MachineSources{}.cpuFolder);
}

std::string GetOsName() {
    return Linux::LinuxOsName(OsFacts());
}

std::string GetKernelName() {
    // This getter throws when the kernel name is missing; the neighbouring ones pass the facts on
    // without such a test.
    if (OsFacts().kernelName.empty()) {
        VORN_THROW(SystemException, "Cannot get OS version information");
    }
    return OsFacts().kernelName;
}

std::string GetEditionId() {
    return Linux::LinuxEditionId(OsFacts());
}

std::string GetDisplayVersion() {
    return Linux::LinuxDisplayVersion(OsFacts());
}

uint32_t GetUbr() {
    // The fourth number of the kernel release, the same one that GetOsVersion puts last in its
    // Version.
    return Linux::ParseKernelRelease(OsFacts().kernelRelease)[3];
}

Version GetOsVersion() {
    static const Version version = [] {
        auto numbers = Linux::ParseKernelRelease(OsFacts().kernelRelease);
        return Version(numbers[0], numbers[1], numbers[2], numbers[3]);
    }();
    return version;
}

std::string GetProductName() {
    return Linux::LinuxProductName(OsFacts());
}

std::string GetOsArchitecture() {
    return Linux::LinuxArchitecture(OsFacts().machine);
}

std::string GetFullName() {
    return Linux::LinuxFullName(OsFacts());
}

// The Windows checks are constant here, so callers that branch on them take their other path.
bool IsWindows10() {
    return false;
}

bool IsWindows11() {
    return false;
}

bool IsWindows10Build17763OrLater() {
    return false;
}

std::string GetMacAddress() {
    // The adapters are listed again on each call, so the result follows adapters that come and go.
    return Linux::ChooseMacAddress(NetAdapter::GetAll());
}

}  // namespace Environment
}  // namespace Vorn
