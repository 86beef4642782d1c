#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libs/common/receiver/observer.h"
#include "receiver/local_interface.h"
#include "receiver/transport_links.h"

namespace app {
namespace testing {

// What happened, in order, across the fakes of one test: "dongle start", "ble stop",
// "dongle send 2" (an object's type id), ...
class EventLog {
public:
    void Add(const std::string& event);
    std::vector<std::string> Events();
    int Count(const std::string& event);
    void Clear();

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// A sender that notes the type id of every object sent through it.
class RecordingSender : public libs::common::sender::Sender {
public:
    RecordingSender(EventLog& log, std::string prefix) : log_(log), prefix_(std::move(prefix)) {}
    bool Send(const std::shared_ptr<libs::common::object::Object>& object) override;

private:
    EventLog& log_;
    std::string prefix_;
};

// Pen replies as the transports hand them to the receivers: sub-command, length, 0x00, data.
std::vector<std::uint8_t> ConnectionPayload(bool connected, int from);
std::vector<std::uint8_t> BatteryPayload(std::uint8_t percentage);

// A transport's receiver table with a way to play the reader.
class FakeTransport : public libs::common::receiver::Observer {
public:
    void Deliver(const std::vector<std::uint8_t>& payload);
    // A reply of the pen's bootloader, to the DFU receivers.
    void DeliverDfu(const std::vector<std::uint8_t>& payload);
};

class FakeDongleLink : public receiver::DongleLink, public FakeTransport {
public:
    explicit FakeDongleLink(EventLog& log) : log_(log) {}

    // A dongle of that model is plugged in (probes find it); empty: none.
    std::optional<int> plugged;
    // Threads that stopped the listener.
    std::vector<std::thread::id> stopThreads;

    bool IsStopped() override { return stopped_; }
    bool StartListen() override;
    void StopListen() override;
    bool HasDongle() override;
    bool ProbeAndInstall() override;
    std::optional<int> KindOfPath(const std::string& path) override;
    void Install(int kind) override;
    std::optional<int> InstalledKind() override;
    std::shared_ptr<libs::common::sender::Sender> MakeSender() override;
    void AddReceiver(libs::common::receiver::Receiver::Type type,
                     const std::shared_ptr<libs::common::receiver::Receiver>& receiver) override {
        Observer::AddReceiver(type, receiver);
    }

private:
    EventLog& log_;
    std::mutex mutex_;
    std::optional<int> installed_;
    std::atomic<bool> stopped_{true};
};

class FakeBleLink : public receiver::BleLink, public FakeTransport {
public:
    explicit FakeBleLink(EventLog& log) : log_(log) {}

    std::atomic<bool> available{false};

    bool IsStopped() override { return stopped_; }
    bool StartListen() override;
    void StopListen() override;
    bool IsSupported() override { return available; }
    bool IsAvailable() override { return available; }
    bool HasConnectedDevice() override { return false; }
    void QueryConnection() override { log_.Add("ble query"); }
    std::shared_ptr<libs::common::sender::Sender> MakeSender() override;
    void AddReceiver(libs::common::receiver::Receiver::Type type,
                     const std::shared_ptr<libs::common::receiver::Receiver>& receiver) override {
        Observer::AddReceiver(type, receiver);
    }

private:
    EventLog& log_;
    std::atomic<bool> stopped_{true};
};

// Records pushes; Open plays a client that connects.
class FakeLocalInterface : public receiver::LocalInterface {
public:
    void Push(const std::string& topic, const std::string& data) override;
    void AddOpenCallback(const std::function<void()>& callback) override;
    void Open();
    std::vector<std::pair<std::string, std::string>> Pushes();
    std::vector<std::string> PushesOf(const std::string& topic);
    void ClearPushes();

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> pushes_;
    std::vector<std::function<void()>> openCallbacks_;
};

}  // namespace testing
}  // namespace app
