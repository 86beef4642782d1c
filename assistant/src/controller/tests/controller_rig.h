#pragma once

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/wss_controller.h"
#include "vorn/update_server/log_capture.h"

namespace vellix::testing {

// A TCP listener on 127.0.0.1 that never answers: connections complete in the kernel and hang.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t Port() const { return port_; }
    // Whether a client's connection waits to be accepted.
    bool HasPendingConnection() const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// How many captured log records hold the text.
int CountRecords(const Vorn::Testing::LogCapture& logs, const std::string& text);

// The Qt application the controller tests run in (made once, on the test's thread).
void EnsureQtApplication();

// Records the signals of a controller the way the program's screens receive them: every signal is
// connected with a queued connection to the same signal of a mirror object on the test's thread,
// and the mirror's signals are spied on.
class SignalRecorder {
public:
    explicit SignalRecorder(WSSController& controller);

    // Processes events until an emission with this text ("sigBatteryChange(30)") was recorded;
    // false when none came within the limit.
    bool WaitFor(const std::string& text,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Every emission recorded so far, as "name(argument,...)" (a string list as "[a|b]"),
    // grouped by signal in declaration order, oldest first; the record is cleared.
    std::vector<std::string> Take();

private:
    std::vector<std::string> Peek() const;

    WSSController mirror_;
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

}  // namespace vellix::testing
