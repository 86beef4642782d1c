#include "vorn/system/environment.h"

#include <unistd.h>

#include <vector>

#include "system/impl/environment_block.h"
#include "system/impl/known_folders.h"
#include "system/impl/mac_choice.h"
#include "system/impl/machine_sources.h"
#include "system/impl/os_facts.h"
#include "system/impl/system_file.h"
#include "system/impl/user_account.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/net_adapter.h"

namespace Vorn {
namespace Environment {
namespace {

constexpr const char* kDesktopFolderId = "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}";
constexpr uint32_t kNoAuditSession = 4294967295u;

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
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);  // the path may have been cut off
    }
}

}  // namespace

std::string GetEnv(const std::string& name) {
    auto value =
        Linux::LookupVariable(name, Linux::EnvironmentBlock::FromProcess(), OwnAccountHome());
    if (!value) {
        VORN_THROW(NotFoundException, name);
    }
    return *value;
}

std::string GetEnv(const std::string& name, const std::string& defaultValue) {
    try {
        return GetEnv(name);
    } catch (...) {
        return defaultValue;
    }
}

bool HasEnv(const std::string& name) {
    return Linux::LookupVariable(name, Linux::EnvironmentBlock::FromProcess(), OwnAccountHome())
        .has_value();
}

std::string GetHomeDir() {
    return GetEnv("USERPROFILE");
}

std::string GetUserName() {
    auto account = Linux::FindUserAccount(::geteuid());
    return account ? account->name : std::string();
}

std::string GetDesktopPath() {
    return Linux::ResolveKnownFolder(kDesktopFolderId, Linux::EnvironmentBlock::FromProcess(),
                                     OwnAccountHome())
        .value_or("");
}

std::string GetExecutablePath() {
    static const std::string path = ReadExecutablePath();
    return path;
}

uint32_t GetCurrentProcessId() {
    return static_cast<uint32_t>(::getpid());
}

uint32_t GetCurrentSessionId() {
    auto text = Linux::ReadFirstLine("/proc/self/sessionid");
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
        text->size() > 10) {
        return 0;
    }
    unsigned long long id = std::stoull(*text);
    return id >= kNoAuditSession ? 0 : static_cast<uint32_t>(id);
}

uint32_t GetProcessorCount() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t GetPhysicalCoreCount() {
    return Linux::CountPhysicalCores(Linux::MachineSources{}.cpuFolder);
}

std::string GetOsName() {
    return Linux::LinuxOsName(OsFacts());
}

std::string GetKernelName() {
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
    return Linux::ParseKernelRelease(OsFacts().kernelRelease)[3];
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
    return Linux::ChooseMacAddress(NetAdapter::GetAll());
}

}  // namespace Environment
}  // namespace Vorn
