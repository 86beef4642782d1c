/*
 * Plays the dongle, the BLE link and the local client interface in memory, so the receiver tests
 * need no hardware. The links note their starts, stops and sends in one shared log, which gives a
 * single order of events across them. Tests build payloads here and hand them to the registered
 * receivers through Deliver. State that several threads touch is kept behind mutexes or in
 * atomics.
 */
#include "fake_links.h"

#include <algorithm>

namespace app {
namespace testing {

void EventLog::Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
}

// Returns a copy, so the caller can go through it while other threads add events.
std::vector<std::string> EventLog::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// Compares whole entries: "dongle send 2" does not match "dongle send 25".
int EventLog::Count(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
}

void EventLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

// Notes the type id and reports success; a failed send is not played.
bool RecordingSender::Send(const std::shared_ptr<libs::common::object::Object>& object) {
    log_.Add(prefix_ + " send " + std::to_string(object->GetType()));
    return true;
}

// The data starts at index 3 and its nine bytes end at index 11. Bit 0 of from picks the character
// at index 10, bit 1 the byte at index 11: from 2 gives '9' and 1, from 1 gives '0' and 0.
std::vector<std::uint8_t> ConnectionPayload(bool connected, int from) {
    std::vector<std::uint8_t> payload(60, 0);
    payload[0] = 1;  // connection reply
    payload[1] = 9;
    payload[3] = connected ? 1 : 0;
    payload[3 + 7] = (from & 1) ? '0' : '9';
    payload[3 + 8] = (from & 2) ? 1 : 0;
    return payload;
}

// The value goes in unchanged, even above 100, so that tests can check the limit on the receiving
// side.
std::vector<std::uint8_t> BatteryPayload(std::uint8_t percentage) {
    std::vector<std::uint8_t> payload(60, 0);
    payload[0] = 3;
    payload[1] = 1;
    payload[3] = percentage;
    return payload;
}

void FakeTransport::Deliver(const std::vector<std::uint8_t>& payload) {
    Dispatch(libs::common::receiver::Receiver::Type::Pen, payload.data(), payload.size());
}

void FakeTransport::DeliverDfu(const std::vector<std::uint8_t>& payload) {
    Dispatch(libs::common::receiver::Receiver::Type::Dfu, payload.data(), payload.size());
}

bool FakeDongleLink::StartListen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the checks, so "dongle start" counts attempts, also refused ones.
    log_.Add("dongle start");
    if (!installed_ || !stopped_) {
        return false;
    }
    stopped_ = false;
    return true;
}

void FakeDongleLink::StopListen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The exchange lets just the first of several stops through, so one stop leaves one log entry
    // and one thread id.
    if (stopped_.exchange(true)) {
        return;
    }
    log_.Add("dongle stop");
    stopThreads.push_back(std::this_thread::get_id());
    // Stopping releases the dongle: StartListen fails until a probe or Install has set the kind
    // again.
    installed_.reset();
}

bool FakeDongleLink::HasDongle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return installed_.has_value();
}

bool FakeDongleLink::ProbeAndInstall() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.Add("dongle probe");
    // A probe that finds nothing leaves an installed kind in place; the result tells what is
    // plugged, not what is installed.
    if (plugged) {
        installed_ = plugged;
    }
    return plugged.has_value();
}

// Looks for lower-case ids, case included. A path of neither model gives no kind.
std::optional<int> FakeDongleLink::KindOfPath(const std::string& path) {
    if (path.find("vid_5d2e&pid_ff02&mi_03") != std::string::npos) {
        return 0;
    }
    if (path.find("vid_6a3c&pid_0f78&mi_01") != std::string::npos) {
        return 1;
    }
    return std::nullopt;
}

// Sets the kind without looking at plugged and without starting the listener.
void FakeDongleLink::Install(int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.Add("dongle install " + std::to_string(kind));
    installed_ = kind;
}

std::optional<int> FakeDongleLink::InstalledKind() {
    std::lock_guard<std::mutex> lock(mutex_);
    return installed_;
}

std::shared_ptr<libs::common::sender::Sender> FakeDongleLink::MakeSender() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Depends on the installed dongle alone, so a sender can be had while the listener is stopped.
    // It refers to the log, which must outlive it.
    return installed_ ? std::make_shared<RecordingSender>(log_, "dongle") : nullptr;
}

bool FakeBleLink::StartListen() {
    log_.Add("ble start");
    if (!available || !stopped_) {
        return false;
    }
    stopped_ = false;
    return true;
}

// Leaves available alone, so unlike the dongle this link can start again without a new probe.
void FakeBleLink::StopListen() {
    if (!stopped_.exchange(true)) {
        log_.Add("ble stop");
    }
}

std::shared_ptr<libs::common::sender::Sender> FakeBleLink::MakeSender() {
    return available ? std::make_shared<RecordingSender>(log_, "ble") : nullptr;
}

void FakeLocalInterface::Push(const std::string& topic, const std::string& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    pushes_.emplace_back(topic, data);
}

void FakeLocalInterface::AddOpenCallback(const std::function<void()>& callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    openCallbacks_.push_back(callback);
}

void FakeLocalInterface::Open() {
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks = openCallbacks_;
    }
    // Runs outside the lock, because a callback that calls Push would otherwise lock the same
    // mutex twice and hang.
    for (const auto& callback : callbacks) {
        callback();
    }
}

std::vector<std::pair<std::string, std::string>> FakeLocalInterface::Pushes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushes_;
}

std::vector<std::string> FakeLocalInterface::PushesOf(const std::string& topic) {
    std::vector<std::string> data;
    for (const auto& push : Pushes()) {
        if (push.first == topic) {
            data.push_back(push.second);
        }
    }
    return data;
}

// Drops the pushes alone; the open callbacks stay registered.
void FakeLocalInterface::ClearPushes() {
    std::lock_guard<std::mutex> lock(mutex_);
    pushes_.clear();
}

}  // namespace testing
}  // namespace app
