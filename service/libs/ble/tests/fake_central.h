#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vorn/ble/central.h"

namespace libs {
namespace bluetooth {
namespace fake {

// A central whose timing the test controls: where the mocked BlueZ cannot stop a call half-way or
// run a callback at a chosen moment, these can.

// Keeps the notification handler it was given, so that the test can notify from any thread, and
// can hold a write until released.
class FakeCharacteristic : public Vorn::Ble::Characteristic {
public:
    explicit FakeCharacteristic(std::string uuid) : uuid_(std::move(uuid)) {}

    std::string Uuid() const override { return uuid_; }
    Vorn::Ble::Bytes Read() override { return {}; }
    void Write(const Vorn::Ble::Bytes&) override {
        std::unique_lock<std::mutex> lock(lock_);
        writing_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holdingWrites_; });
        writing_ = false;
    }
    void WriteWithoutResponse(const Vorn::Ble::Bytes& value) override { Write(value); }
    void Subscribe(ValueHandler handler) override {
        std::lock_guard<std::mutex> lock(lock_);
        handler_ = std::move(handler);
    }
    void Unsubscribe() override {
        std::lock_guard<std::mutex> lock(lock_);
        handler_ = nullptr;
    }

    bool IsSubscribed() {
        std::lock_guard<std::mutex> lock(lock_);
        return handler_ != nullptr;
    }
    void Notify(const Vorn::Ble::Bytes& value) {
        ValueHandler handler;
        {
            std::lock_guard<std::mutex> lock(lock_);
            handler = handler_;
        }
        if (handler)
            handler(value);
    }
    void HoldWrites() {
        std::lock_guard<std::mutex> lock(lock_);
        holdingWrites_ = true;
    }
    void ReleaseWrites() {
        std::lock_guard<std::mutex> lock(lock_);
        holdingWrites_ = false;
        changed_.notify_all();
    }
    // Safety net only: a write that never comes fails the test instead of hanging it.
    bool WaitUntilWriting() {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return writing_; });
    }

private:
    const std::string uuid_;
    std::mutex lock_;
    std::condition_variable changed_;
    ValueHandler handler_;
    bool holdingWrites_ = false;
    bool writing_ = false;
};

class FakeService : public Vorn::Ble::Service {
public:
    explicit FakeService(std::string uuid) : uuid_(std::move(uuid)) {}

    std::string Uuid() const override { return uuid_; }
    std::shared_ptr<Vorn::Ble::Characteristic> GetCharacteristic(const std::string& uuid) override {
        if (missing.count(uuid) > 0)
            return nullptr;
        auto& characteristic = characteristics_[uuid];
        if (!characteristic)
            characteristic = std::make_shared<FakeCharacteristic>(uuid);
        return characteristic;
    }
    std::shared_ptr<FakeCharacteristic> Get(const std::string& uuid) {
        GetCharacteristic(uuid);
        return characteristics_[uuid];
    }

    std::set<std::string> missing;

private:
    const std::string uuid_;
    std::map<std::string, std::shared_ptr<FakeCharacteristic>> characteristics_;
};

// A device that offers every service asked for, each with every characteristic asked for but
// those omitted. Its flags are set by the test; onDisconnect runs inside Disconnect.
class FakeDevice : public Vorn::Ble::Device {
public:
    FakeDevice(std::string address, std::string name)
        : address_(std::move(address)), name_(std::move(name)) {}

    std::string Address() const override { return address_; }
    std::string Name() const override { return name_; }
    bool IsConnected() const override { return connected; }
    bool IsPaired() const override { return paired; }
    void Pair() override { paired = true; }
    void Unpair() override { paired = false; }
    void Connect() override { connected = true; }
    void Disconnect() override {
        if (onDisconnect)
            onDisconnect();
        connected = false;
    }
    std::shared_ptr<Vorn::Ble::Service> GetService(const std::string& uuid) override {
        auto& service = services_[uuid];
        if (!service)
            service = std::make_shared<FakeService>(uuid);
        return service;
    }
    std::shared_ptr<FakeCharacteristic> Characteristic(const std::string& service,
                                                       const std::string& characteristic) {
        GetService(service);
        return services_[service]->Get(characteristic);
    }
    void Omit(const std::string& service, const std::string& characteristic) {
        GetService(service);
        services_[service]->missing.insert(characteristic);
    }

    std::atomic<bool> connected{false};
    std::atomic<bool> paired{false};
    std::function<void()> onDisconnect;

private:
    const std::string address_;
    const std::string name_;
    std::map<std::string, std::shared_ptr<FakeService>> services_;
};

// An available central that lists the devices the test gives it and keeps the device handler,
// so that the test can tell of an advertisement at the moment it chooses.
class FakeCentral : public Vorn::Ble::Central {
public:
    bool IsAvailable() const override { return true; }
    void PowerOn() override {}
    void StartDiscovery(std::int16_t) override {}
    void StopDiscovery() override {}
    bool IsDiscovering() const override { return false; }
    std::vector<std::shared_ptr<Vorn::Ble::Device>> GetDevices() override {
        std::lock_guard<std::mutex> lock(lock_);
        return {devices_.begin(), devices_.end()};
    }
    std::shared_ptr<Vorn::Ble::Device> GetDevice(const std::string& address) override {
        for (auto& device : GetDevices()) {
            if (device->Address() == address)
                return device;
        }
        return nullptr;
    }
    void SetDeviceHandler(DeviceHandler handler) override {
        std::lock_guard<std::mutex> lock(lock_);
        handler_ = std::move(handler);
    }
    void SetAdapterHandler(AdapterHandler) override {}

    void Add(std::shared_ptr<FakeDevice> device) {
        std::lock_guard<std::mutex> lock(lock_);
        devices_.push_back(std::move(device));
    }
    // As BlueZ tells of an advertisement: the device's signal strength changed.
    void Advertise(const std::string& address) {
        DeviceHandler handler;
        {
            std::lock_guard<std::mutex> lock(lock_);
            handler = handler_;
        }
        if (handler)
            handler({Vorn::Ble::DeviceEvent::Kind::Changed, address, {"RSSI"}});
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<Vorn::Ble::Device>> devices_;
    DeviceHandler handler_;
};

}  // namespace fake
}  // namespace bluetooth
}  // namespace libs
