/*
 * Expands %NAME% references in text and answers questions about the machine, its folders and its
 * environment. Both ExpandEnv and ExpandUserEnv go through ExpandVariables and differ only in the
 * lookup they pass. The identity getters read the system's files again on each call through the
 * helpers in Linux.
 */
#include "vorn/extras/system/environment_extras.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "system/identity_files.h"
#include "vorn/extras/string/string_ops.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Environment {

namespace {

constexpr int64_t kHundredNanosecondsPerSecond = 10000000;

}  // namespace

std::optional<std::string> ExpandVariables(
    const std::string& text, const std::function<std::string(const std::string&)>& lookup) {
    std::string result = text;
    try {
        size_t open = text.find('%');
        while (open != std::string::npos) {
            const size_t close = text.find('%', open + 1);
            if (close == std::string::npos) {
                break;  // an unpaired "%" is text
            }
            const std::string name = text.substr(open + 1, close - open - 1);
            // Pairs are searched in text while result is rewritten, so a value of another length
            // does not shift the scan.
            result = ReplaceAll(result, "%" + name + "%", lookup(name));
            // The scan goes on after the closing sign, which cannot open another pair: "%A%B%"
            // gives the name A and leaves "B%" as text.
            open = text.find('%', close + 1);
        }
    } catch (...) {
        // One lookup that throws discards the whole result, including the names already replaced.
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> ExpandEnv(const std::string& text) {
    return ExpandVariables(text, [](const std::string& name) { return GetEnv(name); });
}

std::optional<std::string> ExpandUserEnv(const std::string& text) {
    return ExpandVariables(text, [](const std::string& name) { return GetUserEnv(name); });
}

std::string GetAppDataPath() {
    return GetEnv("appdata");
}

std::string GetUserAppDataPath() {
    try {
        // Only an exception leads to the fallback; an empty user value is returned as it is.
        return GetUserEnv("appdata");
    } catch (...) {
        return GetAppDataPath();
    }
}

std::string GetProgramDataPath() {
    return GetEnv("programdata");
}

std::string GetExecutableDir() {
    static const std::string folder =
        std::filesystem::path(GetExecutablePath()).parent_path().string();
    return folder;
}

int64_t GetInstallDate() {
    // The count starts at 1970, as the seconds do: 2 seconds become 20000000. An unreadable file
    // gives 0.
    return Linux::FileCreationSeconds("/etc/machine-id") * kHundredNanosecondsPerSecond;
}

std::string GetProductId() {
    return Linux::ProductIdOf(Linux::ReadOsRelease());
}

std::string GetMachineId() {
    return Linux::ReadMachineId("/etc/machine-id");
}

std::string GetOsBrandName() {
    return Linux::BrandNameOf(Linux::ReadOsRelease());
}

void SetEnv(const std::string& name, const std::string& value) {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
        VORN_THROW(SystemException, "cannot set environment variable: " + name, errno);
    }
}

}  // namespace Environment
}  // namespace Vorn
