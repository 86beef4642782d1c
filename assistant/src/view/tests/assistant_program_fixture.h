#pragma once

// The built VellixAssistant started by a test, with a data folder, registry and named-event folder
// of its own; the test says which display it gets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "assistant_launch.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

class AssistantProgramFixture : public ::testing::Test {
protected:
    void TearDown() override {
        for (const pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The variables that give a start of the program on `display` the test's folders (made here).
    std::vector<std::string> Environment(const std::string& display) const {
        for (const char* place : {"registry", "events", "data"}) {
            std::filesystem::create_directories(folder_.Path(place));
        }
        return {
            "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_.Path("no-bus"),
            "VORN_REGISTRY_DIR=" + folder_.Path("registry"),
            "VORN_NAMED_EVENTS_DIR=" + folder_.Path("events"),
            "APPDATA=" + folder_.Path("data"),
            "PROGRAMDATA=" + folder_.Path("data"),
        };
    }
    pid_t Launch(const std::string& display, const std::vector<std::string>& arguments = {}) {
        const pid_t pid = LaunchAssistant(Environment(display), arguments);
        if (pid < 0) {
            return -1;
        }
        started_.push_back(pid);
        return pid;
    }
    // The exit status, or -1 when it did not end by itself.
    int AwaitExit(pid_t pid) {
        int status = 0;
        const bool ended =
            Vorn::Testing::Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            return -1;
        }
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string LogText() const {
        std::string text;
        const std::filesystem::path folder = folder_.Path("data/tavik/VellixAssistant/log");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            text += Vorn::Testing::ReadText(entry.path().string());
        }
        return text;
    }
    bool AwaitLog(const std::string& text) {
        return Vorn::Testing::Eventually([&] { return LogText().find(text) != std::string::npos; });
    }

    Vorn::Testing::TempFolder folder_{"vellix-assistant"};
    std::vector<pid_t> started_;
};
