/*
 * Preserves the environment as it stood at the first call of KeepStartingEnvironment, so that
 * later changes do not show in StartingEnvironment. Until that call, StartingEnvironment reports
 * the current environment.
 */
#include <mutex>
#include <optional>

#include "vorn/system/environment.h"

extern char** environ;

namespace Vorn {
namespace Environment {

namespace {

std::mutex keptMutex;

// The optional tells a kept but empty environment from none kept yet.
std::optional<std::vector<std::string>>& Kept() {
    static std::optional<std::vector<std::string>> kept;
    return kept;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

}  // namespace

void KeepStartingEnvironment() {
    std::lock_guard<std::mutex> lock(keptMutex);
    // Later calls must not replace the first copy.
    if (!Kept()) {
        Kept() = CurrentEnvironment();
    }
}

std::vector<std::string> StartingEnvironment() {
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        if (Kept()) {
            return *Kept();
        }
    }
    return CurrentEnvironment();
}

}  // namespace Environment
}  // namespace Vorn
