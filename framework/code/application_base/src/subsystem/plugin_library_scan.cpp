/*
 * Holds the stateless helpers that a loader calls in turn: resolve the application and
 * configuration, list the candidate files, check the owner and mode of each place, and compare two
 * names while SortByDependencies merges. File system errors come back as an empty or shorter list
 * or as a reason text, not as exceptions for the caller to catch.
 */
#include "subsystem/plugin_library_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "vorn/application/global_application.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/string/string_util.h"

namespace Vorn {

namespace fs = std::filesystem;

std::vector<PluginLibrary> ListPluginLibraries(const std::string& folder,
                                               const std::string& suffix) {
    std::vector<PluginLibrary> libraries;
    std::error_code error;
    fs::directory_iterator listing(fs::path(folder), error);
    if (error) {
        return libraries;
    }
    for (fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) {
            break;
        }
        const fs::path& path = listing->path();
        const std::string stem = path.stem().string();
        // The length test comes first because the subtraction below would wrap for a stem shorter
        // than the suffix. For "pen_vsystem" and "_vsystem" the comparison starts at 11 - 8 = 3.
        if (ToLower(path.extension().string()) != ".so" || stem.size() < suffix.size() ||
            stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        libraries.push_back({stem, path.string()});
    }
    // Directory iteration has no defined order; sorting makes the load order repeatable.
    std::sort(libraries.begin(), libraries.end(),
              [](const PluginLibrary& a, const PluginLibrary& b) { return a.path < b.path; });
    return libraries;
}

ApplicationBase* PluginApplication(ApplicationBase* given) {
    return given != nullptr ? given : GetGlobalApplication();
}

Configuration* PluginConfiguration(Configuration* given, ApplicationBase* application) {
    if (given == nullptr && application != nullptr) {
        return application->GetConfiguration();
    }
    return given;
}

std::string UntrustedReason(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so the owner and mode judged are those of the target.
    if (::stat(path.c_str(), &info) != 0) {
        return "cannot be examined";
    }
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        return "owned by another user";
    }
    // Mode 0775 is refused for its group write bit, while 0755 passes.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "writable by other users";
    }
    return {};
}

// If pen needs ink and ink needs paper, GoesBefore("ink", "pen") is true. Two names that need each
// other give false both ways and keep their order.
bool GoesBefore(const std::string& later, const std::string& earlier,
                const DependencyMap& dependencies) {
    const auto laterNeeds = dependencies.find(later);
    if (laterNeeds == dependencies.end() || laterNeeds->second.empty() ||
        laterNeeds->second.count(earlier) != 0) {
        return false;
    }
    const auto earlierNeeds = dependencies.find(earlier);
    return earlierNeeds != dependencies.end() && earlierNeeds->second.count(later) != 0;
}

}  // namespace Vorn
