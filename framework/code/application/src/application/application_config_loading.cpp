// Loading of the configuration files at the start of a run, and the wait for a debugger.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "application_log.h"
#include "application_state.h"
#include "debugger_presence.h"
#include "vorn/application/application.h"
#include "vorn/config/ini_file_configuration.h"
#include "vorn/config/json_file_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/string/file_util.h"
#include "vorn/string/string_util.h"
#include "vorn/system/this_thread.h"

namespace Vorn {

namespace {

// Layer priorities for the files found by the search. Both lie between the in-memory layer that
// Setup adds at -100 and its fixed layers at 1, with the data folder's files ranked one below the
// program folder's.
constexpr int kDataFolderPriority = -1;
constexpr int kProgramFolderPriority = 0;

// Uses the overload that reports through an error code, so a path that cannot be examined counts
// as missing instead of throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Only root and the running account may have written what a privileged program reads: a file
// (or the folder holding it) that another account can change is not trusted.
bool OwnedByUsOrRoot(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// Tests the group and other write bits: mode 0664 leaves 0020 and gives true, mode 0644 leaves 0
// and gives false. The owner's own write bit is ignored.
bool WritableByOthers(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

// Finds out by trying to open the file, not by reading its mode bits. For a missing file the
// answer is whether one could be created there, so a missing parent folder gives false.
bool IsConfigFileWritable(const std::string& path) {
    {
        // Opening with in and out together neither creates nor truncates the file, so existing
        // settings survive the test.
        std::fstream existing(path, std::ios::in | std::ios::out | std::ios::binary);
        if (existing.is_open()) {
            return true;
        }
    }
    // Must come before the probe below, which opens for output only and would empty an existing
    // file.
    if (Exists(path)) {
        return false;
    }
    bool created = false;
    {
        std::ofstream probe(path, std::ios::out | std::ios::binary);
        created = probe.is_open();
    }
    // The probe's file is removed again, so the caller still finds the path missing and
    // createIfMissing keeps its meaning.
    if (created) {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    return created;
}

std::shared_ptr<FileConfiguration> Application::NewJsonFileConfiguration(const std::string& path,
                                                                         bool createIfMissing) {
    return std::make_shared<JsonFileConfiguration>(path, createIfMissing);
}

std::shared_ptr<FileConfiguration> Application::NewFileConfiguration(const std::string& path,
                                                                     bool json,
                                                                     bool createIfMissing) {
    if (json) {
        return NewJsonFileConfiguration(path, createIfMissing);
    }
    return std::make_shared<IniFileConfiguration>(path, createIfMissing);
}

// The order matters: the run mode and the data folder are settled before the search, and the
// debugger wait comes after it so that a loaded file can switch the wait on.
void Application::AutoLoadConfigFile() {
    ResolveRunMode();
    BeforeLoadConfig();
    // The search may probe for or create a file in this folder, and opening a file does not create
    // its parent folders.
    EnsureDirectory(GetConfiguration()->GetString("application.datapath"));
    SearchConfigFiles();
    // ResolveRunMode switched to the environment's value; this switches again to whatever the
    // configuration yields once the file layers are in.
    state_->runModeConfiguration->Switch(GetConfiguration()->GetString("application.runmode", ""));
    WriteEvent(1, "Vorn AutoLoadConfigFile Complete");
    CheckWaitDebug();
    AfterLoadConfig();
}

// Tries four places in a fixed order, INI before JSON and the program folder before the data
// folder. A missing file is normally skipped; search mode 1 adds the data folder's INI layer
// anyway, mode 2 its JSON layer, and other modes neither.
void Application::SearchConfigFiles() {
    struct SearchStep {
        const char* folderKey;
        const char* extension;
        bool addWhenMissing;
        const char* layerName;
        int priority;
    };
    const SearchStep steps[] = {
        {"application.dir", "ini", false, "application.dir.ini", kProgramFolderPriority},
        {"application.datapath", "ini", state_->configSearchMode == 1, "application.datapath.ini",
         kDataFolderPriority},
        {"application.dir", "json", false, "application.dir.json", kProgramFolderPriority},
        {"application.datapath", "json", state_->configSearchMode == 2, "application.datapath.json",
         kDataFolderPriority},
    };
    for (const SearchStep& step : steps) {
        // The try block sits inside the loop so that a syntax error in one file costs only that
        // layer and the remaining steps still run. Other exception types leave the search.
        try {
            const std::string name = GetConfiguration()->GetString("application.configname");
            const std::string folder = GetConfiguration()->GetString(step.folderKey);
            std::string path;
            const bool found = FindConfigFile(folder, name, step.extension, path);
            if (!found && !step.addWhenMissing) {
                continue;
            }
            // A step that gets here without a file has addWhenMissing set, so !found becomes
            // createIfMissing.
            AddFileLayer(path, step.layerName, step.priority, std::string(step.extension) == "json",
                         !found);
        } catch (const SyntaxException& e) {
            WriteEvent(2, std::string("Vorn Auto LoadConfig Exception:") + e.what());
        }
    }
}

void Application::AddFileLayer(const std::string& path, const std::string& layerName, int priority,
                               bool json, bool createIfMissing) {
    // This check precedes the writability test because that test may itself create and remove a
    // file at the path.
    if (!IsTrustedConfigFile(path)) {
        WriteEvent(2, "Vorn Auto LoadConfig Untrusted " + path);
        return;
    }
    WriteEvent(1, "Vorn Auto LoadConfig " + path);
    const bool writeable = IsConfigFileWritable(path);
    GetConfiguration()->Add(NewFileConfiguration(path, json, createIfMissing), layerName, writeable,
                            priority);
}

// A service runs with the machine's rights: its settings decide what it loads (the run mode, the
// module and subsystem folders), so it reads no file that an ordinary account could have
// written. Other programs read whatever their user has.
bool Application::IsTrustedConfigFile(const std::string& path) {
    if (!GetConfiguration()->GetBool("application.runAsService", false)) {
        return true;
    }
    const std::filesystem::path file(path);
    struct stat info {};
    // stat follows symbolic links, so the owner and mode are those of the target. A file that does
    // not exist yet passes on to the folder check.
    if (::stat(path.c_str(), &info) == 0 && (!OwnedByUsOrRoot(info) || WritableByOthers(info))) {
        return false;
    }
    struct stat folder {};
    const std::string folderPath = file.parent_path().string();
    // A bare name such as "demo.ini" has an empty parent path, which stands for the current
    // folder.
    if (::stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) != 0) {
        return true;  // nothing there yet: the file would be created by this program
    }
    // In a sticky folder, ordinary accounts cannot rename or delete files they do not own, so a
    // root-owned folder with mode 1777 is accepted while one with 0777 is not.
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    return OwnedByUsOrRoot(folder) && (!WritableByOthers(folder) || sticky);
}

// pathOut is filled in even when the result is false, because SearchConfigFiles needs the path to
// create a missing file. The extension is appended, not substituted: "my.app" with "ini" gives
// "my.app.ini".
bool Application::FindConfigFile(const std::string& folder, const std::string& name,
                                 const std::string& extension, std::string& pathOut) {
    pathOut = (std::filesystem::path(folder) / (name + "." + extension)).string();
    return Exists(pathOut);
}

// Returns only files that exist, the program folder's first; the list is empty when neither folder
// has one.
std::vector<std::string> Application::GetConfigFileCandidates(const std::string& name,
                                                              const std::string& extension) {
    std::vector<std::string> candidates;
    for (const char* folderKey : {"application.dir", "application.datapath"}) {
        std::string path;
        if (FindConfigFile(GetConfiguration()->GetString(folderKey), name, extension, path)) {
            candidates.push_back(path);
        }
    }
    return candidates;
}

// Adds one file by its full path. A missing file or an ending other than .json or .ini is passed
// over without an error, and no file is created. Unlike SearchConfigFiles it catches nothing, so a
// syntax error reaches the caller.
void Application::LoadConfiguration(const std::string& path, const std::string& layerName,
                                    int priority) {
    if (!Exists(path)) {
        return;
    }
    const bool writeable = IsConfigFileWritable(path);
    const bool json = EndsWith(path, ".json");
    if (!json && !EndsWith(path, ".ini")) {
        return;
    }
    GetConfiguration()->Add(NewFileConfiguration(path, json, false), layerName, writeable,
                            priority);
}

// Adds JSON files before INI files, the reverse of the automatic search. Every file found goes in
// under the same layer name and priority, so one call can add several layers.
void Application::LoadConfigurationFiles(const std::string& configName,
                                         const std::string& layerName, int priority) {
    for (const bool json : {true, false}) {
        for (const std::string& path : GetConfigFileCandidates(configName, json ? "json" : "ini")) {
            GetConfiguration()->Add(NewFileConfiguration(path, json, false), layerName,
                                    IsConfigFileWritable(path), priority);
        }
    }
}

// Waits for a debugger when application.waitdebug is set. The program log does not run yet at
// this point, so the wait is announced where someone can see it: the event log and standard
// error. application.waitdebugtimeout (seconds, 0 or missing: no limit) bounds the wait.
void Application::CheckWaitDebug() {
    if (!GetConfiguration()->GetBool("application.waitdebug", false)) {
        return;
    }
    VORN_APPLICATION_LOG("Vorn::Application::CheckWaitDebug", LogInfo) << "Wait Debug";
    const std::string pid = GetConfiguration()->GetString("application.pid", "");
    WriteEvent(2, "Vorn Wait Debug pid:" + pid);
    std::cerr << GetName() << ": Wait Debug: waiting for a debugger to attach to process " << pid
              << std::endl;
    const auto limit = std::chrono::seconds(
        GetConfiguration()->GetUInt64("application.waitdebugtimeout", uint64_t{0}));
    // The steady clock keeps the limit independent of changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    while (!IsDebuggerAttached()) {
        // The limit is tested once per round of about 100 ms, so a limit of 5 seconds ends at the
        // first test at or after 5 seconds. With 0 this branch is never taken and only an attached
        // debugger ends the loop.
        if (limit.count() > 0 && std::chrono::steady_clock::now() - started >= limit) {
            WriteEvent(2, "Vorn Wait Debug timed out");
            std::cerr << GetName() << ": Wait Debug: no debugger attached, going on" << std::endl;
            return;
        }
        ThisThread::SleepFor(std::chrono::milliseconds(100));
    }
}

}  // namespace Vorn
