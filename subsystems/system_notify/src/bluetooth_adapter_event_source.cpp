/*
 * Turns the Bluetooth central's reports about its adapter into device events, and lets two device
 * sources run behind one interface. Between Start and Stop the adapter source holds a central,
 * whose handler translates each report and calls the sink directly, with no queue between. The
 * combined source owns its two parts and passes Start and Stop on to them.
 */
#include "bluetooth_adapter_event_source.h"

#include <mutex>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"
#include "vorn/ble/central.h"

namespace Vorn {

namespace {

class BluetoothAdapterEventSource : public DeviceEventSource {
public:
    ~BluetoothAdapterEventSource() override { Stop(); }

    bool Start(const DeviceEventSink& sink) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (central_) {
            return false;
        }
        try {
            central_ = Ble::CreateBluezCentral();
        } catch (const Ble::BleException& e) {
            VORN_HOOK_LOG("Vorn::BluetoothAdapterEventSource::Start", LogInfo)
                << "Bluetooth switched on or off goes unnoticed: " << e.what();
            return false;
        }
        // The sink is captured by copy, since the caller's reference need not outlive Start. The
        // handler takes no lock of this class, so it does not wait for a Stop that holds mutex_.
        central_->SetAdapterHandler([sink](bool available) {
            sink(DeviceEvent{available ? DeviceAction::Arrival : DeviceAction::Removal,
                             {kBluetoothAdapterPath}});
        });
        return true;
    }

    void Stop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (central_) {
            // The handler goes first, so that a central which is still shared elsewhere no longer
            // calls the sink.
            central_->SetAdapterHandler(nullptr);
            central_.reset();  // ends the central's thread
        }
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Ble::Central> central_;
};

class CombinedDeviceEventSource : public DeviceEventSource {
public:
    CombinedDeviceEventSource(std::unique_ptr<DeviceEventSource> first,
                              std::unique_ptr<DeviceEventSource> second) {
        sources_.push_back(std::move(first));
        sources_.push_back(std::move(second));
    }
    ~CombinedDeviceEventSource() override { Stop(); }

    bool Start(const DeviceEventSink& sink) override {
        bool started = false;
        for (auto& source : sources_) {
            // One success does not end the loop: each source that is not null is started. If the
            // first fails and the second starts, the result is true.
            if (source && source->Start(sink)) {
                started = true;
            }
        }
        return started;
    }

    void Stop() override {
        for (auto& source : sources_) {
            if (source) {
                source->Stop();
            }
        }
    }

private:
    std::vector<std::unique_ptr<DeviceEventSource>> sources_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> MakeBluetoothAdapterEventSource() {
    return std::make_unique<BluetoothAdapterEventSource>();
}

std::unique_ptr<DeviceEventSource> CombineDeviceEventSources(
    std::unique_ptr<DeviceEventSource> first, std::unique_ptr<DeviceEventSource> second) {
    return std::make_unique<CombinedDeviceEventSource>(std::move(first), std::move(second));
}

}  // namespace Vorn
