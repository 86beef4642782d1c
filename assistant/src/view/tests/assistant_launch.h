#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern char** environ;

// Whether "NAME=value" entries name the variable of `entry`.
inline bool NamesVariableOf(const std::vector<std::string>& entries, const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const auto& given : entries) {
        if (given.rfind(name, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Starts the built VellixAssistant (VELLIX_ASSISTANT_PROGRAM) for a test. It gets the test's
// environment without the display, Qt, VORN_ and session-bus variables and without those that
// `environment` ("NAME=value") names, then `environment`, and `arguments` after the program's
// path. Its pid, or -1.
inline pid_t LaunchAssistant(const std::vector<std::string>& environment,
                             const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("VORN_", 0) != 0 && text.rfind("DISPLAY=", 0) != 0 &&
            text.rfind("QT_", 0) != 0 && text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 &&
            !NamesVariableOf(environment, text)) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = {VELLIX_ASSISTANT_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, VELLIX_ASSISTANT_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) !=
        0) {
        return -1;
    }
    return pid;
}
