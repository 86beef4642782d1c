#pragma once

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "button/plugin_manager.h"
#include "button/session_programs.h"
#include "desktop_rig/rig_process.h"
#include "vorn/process/session_user.h"

extern char** environ;

// A program folder of a test with stand-in plug-ins in plugins/tools: copies of the recording
// program, which write their arguments into `record` and stay until they are ended.
struct PluginFolder {
    PluginFolder()
        : path(std::filesystem::temp_directory_path() /
               ("vellix_plugins_" + std::to_string(getpid()) + "_" + std::to_string(++count))) {
        std::filesystem::create_directories(path / "plugins" / "tools");
        // The stand-ins of another account write their records here too.
        std::filesystem::permissions(
            path, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    }
    ~PluginFolder() { std::filesystem::remove_all(path); }

    std::filesystem::path Install(const std::string& name,
                                  const std::string& program = "vorn_record_args") {
        const auto target = path / "plugins" / "tools" / name;
        std::filesystem::copy_file(DesktopRig::RigProgram(program), target);
        return target;
    }

    // The same program under the same name in a folder outside the plug-in folder.
    std::filesystem::path InstallElsewhere(const std::string& name,
                                           const std::string& program = "vorn_record_args") {
        std::filesystem::create_directories(path / "elsewhere");
        const auto target = path / "elsewhere" / name;
        std::filesystem::copy_file(DesktopRig::RigProgram(program), target);
        return target;
    }

    std::shared_ptr<libs::button::plugin_manager::PluginManager> Scan() const {
        auto manager = std::make_shared<libs::button::plugin_manager::PluginManager>(
            [folder = path.string()] { return folder; });
        manager->Scan();
        return manager;
    }

    // Programs start for this test's own account, with its environment.
    // With `stay` false the stand-ins exit as soon as they wrote their record.
    std::shared_ptr<libs::button::SessionPrograms> Programs(
        bool stay = true, std::vector<std::string> extra = {}) const {
        std::vector<std::string> environment(std::move(extra));
        for (char** entry = environ; *entry; ++entry) {
            environment.emplace_back(*entry);
        }
        environment.push_back("VORN_RECORD_FILE=" + record.string());
        environment.push_back(stay ? "VORN_RECORD_STAY=1" : "VORN_RECORD_STAY=0");
        return std::make_shared<libs::button::SessionPrograms>(
            [environment] { return Vorn::Processes::DescribeUser(getuid(), environment); });
    }

    // Programs start for the nobody account, staying until they are ended; nothing when this
    // test cannot start programs for another account (it needs root).
    std::shared_ptr<libs::button::SessionPrograms> ProgramsOfNobody() const {
        const passwd* nobody = getpwnam("nobody");
        if (geteuid() != 0 || nobody == nullptr) {
            return nullptr;
        }
        const uid_t uid = nobody->pw_uid;
        const std::vector<std::string> environment = {
            "VORN_RECORD_FILE=" + (path / "nobody_record").string(), "VORN_RECORD_STAY=1"};
        return std::make_shared<libs::button::SessionPrograms>(
            [uid, environment] { return Vorn::Processes::DescribeUser(uid, environment); });
    }

    // The arguments the stand-in was started with, once its record appeared; empty after 20 s.
    std::vector<std::string> RecordedArguments() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::string> arguments;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("arg=", 0) == 0) {
                arguments.push_back(line.substr(4));
            }
        }
        return arguments;
    }

    static inline int count = 0;
    std::filesystem::path path;
    std::filesystem::path record = path / "record";
};
