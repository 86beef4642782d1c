#include "bluez_bus.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "vorn/ble/ble_exception.h"

namespace Vorn::Ble {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kCharacteristicInterface = "org.bluez.GattCharacteristic1";
// A missed wake-up costs at most this long; it is a safety net, not a clock anything relies on.
constexpr int kLongestPollMs = 500;

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;
using ManagedObjects = std::map<sdbus::ObjectPath, Interfaces>;

// What the mirror keeps of a property value: only the kinds the central reads, as plain values.
// The library's own values are D-Bus messages tied to its connections; kept in the mirror they
// would be released whenever the mirror goes, possibly after the library has closed them (at
// the end of the process, with a reader that outlived its bus).
using MirroredValue = std::variant<std::monostate, bool, std::string>;
using MirroredProperties = std::map<std::string, MirroredValue>;
using MirroredInterfaces = std::map<std::string, MirroredProperties>;

MirroredValue Mirror(const sdbus::Variant& value) {
    if (value.containsValueOfType<bool>())
        return value.get<bool>();
    if (value.containsValueOfType<std::string>())
        return value.get<std::string>();
    if (value.containsValueOfType<sdbus::ObjectPath>())
        return std::string(value.get<sdbus::ObjectPath>());
    return std::monostate{};
}

MirroredProperties Mirror(const Properties& properties) {
    MirroredProperties mirrored;
    for (const auto& [name, value] : properties)
        mirrored.emplace(name, Mirror(value));
    return mirrored;
}

[[noreturn]] void ThrowBusError(const std::string& what, const sdbus::Error& error) {
    VORN_THROW(BleException, what, error.getName() + ": " + error.getMessage());
}

int PollTimeoutMs(std::uint64_t absoluteUsec) {
    if (absoluteUsec == UINT64_MAX)
        return kLongestPollMs;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                  static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    if (absoluteUsec <= nowUsec)
        return 0;
    const std::uint64_t waitMs = (absoluteUsec - nowUsec + 999u) / 1000u;
    return waitMs < static_cast<std::uint64_t>(kLongestPollMs) ? static_cast<int>(waitMs)
                                                               : kLongestPollMs;
}

}  // namespace

struct BluezBus::Impl {
    std::chrono::milliseconds callTimeout;
    // Serialises every use of the connection: the D-Bus library is not safe for simultaneous use.
    mutable std::recursive_mutex lock;
    std::unique_ptr<sdbus::IConnection> connection;
    std::vector<sdbus::Slot> matches;
    std::map<std::string, MirroredInterfaces> objects;
    ObjectHandler deviceHandler;
    std::function<void()> adapterHandler;
    std::map<std::string, std::shared_ptr<ValueHandler>> valueHandlers;
    // Handlers found while reading the bus; run by the reader after it lets go of the lock.
    std::vector<std::function<void()>> pendingDeliveries;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread reader;

    explicit Impl(std::chrono::milliseconds timeout) : callTimeout(timeout) {}
    ~Impl() {
        Disconnect();
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Lets go of the connection once nothing reads it any more: the mirror first, then the
    // subscriptions, the connection last. Called again, it does nothing.
    void Disconnect() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        objects.clear();
        matches.clear();
        connection.reset();
    }

    std::unique_ptr<sdbus::IProxy> Proxy(const std::string& path) {
        return sdbus::createProxy(*connection, kBluez, path);
    }

    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    void Connect() {
        try {
            connection = sdbus::createSystemBusConnection();
        } catch (const sdbus::Error& error) {
            ThrowBusError("cannot open the system bus", error);
        }
        // Only BlueZ's own signals: any program on the system bus may send these.
        matches.push_back(connection->addMatch(
            "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager'",
            [this](sdbus::Message& message) { OnObjectManagerSignal(message); }));
        matches.push_back(connection->addMatch(
            "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
            "member='PropertiesChanged',path_namespace='/org/bluez'",
            [this](sdbus::Message& message) { OnPropertiesChanged(message); }));
        LoadManagedObjects();
    }

    // BlueZ absent from the bus leaves the mirror empty: no adapter, so nothing is available.
    void LoadManagedObjects() {
        ManagedObjects managed;
        try {
            Proxy("/")
                ->callMethod("GetManagedObjects")
                .onInterface(kObjectManager)
                .withTimeout(callTimeout)
                .storeResultsTo(managed);
        } catch (const sdbus::Error&) {
            return;
        }
        for (const auto& [path, interfaces] : managed) {
            for (const auto& [name, properties] : interfaces)
                objects[path][name] = Mirror(properties);
        }
    }

    void OnObjectManagerSignal(sdbus::Message& message) {
        const std::string member = message.getMemberName();
        sdbus::ObjectPath path;
        if (member == "InterfacesAdded") {
            Interfaces added;
            message >> path >> added;
            bool newDevice = added.count(kDeviceInterface) > 0;
            if (added.count(kAdapterInterface) > 0)
                QueueAdapterEvent();
            for (const auto& [name, properties] : added)
                objects[path][name] = Mirror(properties);
            if (newDevice)
                QueueDeviceEvent(path, DeviceEvent::Kind::Added, {});
        } else if (member == "InterfacesRemoved") {
            std::vector<std::string> removed;
            message >> path >> removed;
            auto object = objects.find(path);
            if (object == objects.end())
                return;
            bool wasDevice = object->second.count(kDeviceInterface) > 0;
            if (object->second.count(kAdapterInterface) > 0)
                QueueAdapterEvent();
            for (const auto& name : removed)
                object->second.erase(name);
            if (object->second.empty())
                objects.erase(object);
            if (wasDevice)
                QueueDeviceEvent(path, DeviceEvent::Kind::Removed, {});
        }
    }

    void OnPropertiesChanged(sdbus::Message& message) {
        std::string interface;
        Properties changed;
        std::vector<std::string> invalidated;
        message >> interface >> changed >> invalidated;
        const std::string path = message.getPath();
        auto object = objects.find(path);
        if (object == objects.end())
            return;
        auto& properties = object->second[interface];
        std::vector<std::string> names;
        for (const auto& [name, value] : changed) {
            properties[name] = Mirror(value);
            names.push_back(name);
        }
        for (const auto& name : invalidated)
            properties.erase(name);
        if (interface == kAdapterInterface) {
            QueueAdapterEvent();
        } else if (interface == kDeviceInterface) {
            QueueDeviceEvent(path, DeviceEvent::Kind::Changed, names);
        } else if (interface == kCharacteristicInterface && changed.count("Value") > 0) {
            QueueValue(path, changed.at("Value"));
        }
    }

    void QueueDeviceEvent(const std::string& path, DeviceEvent::Kind kind,
                          std::vector<std::string> changed) {
        if (!deviceHandler)
            return;
        pendingDeliveries.push_back(
            [handler = deviceHandler, path, kind, changed] { handler(path, kind, changed); });
    }

    void QueueAdapterEvent() {
        if (adapterHandler)
            pendingDeliveries.push_back(adapterHandler);
    }

    void QueueValue(const std::string& path, const sdbus::Variant& value) {
        auto handler = valueHandlers.find(path);
        if (handler == valueHandlers.end() || !value.containsValueOfType<Bytes>())
            return;
        pendingDeliveries.push_back(
            [handler = handler->second, bytes = value.get<Bytes>()] { (*handler)(bytes); });
    }

    void ReadLoop() {
        pthread_setname_np(pthread_self(), "BLE D-Bus");
        while (!stopping) {
            sdbus::IConnection::PollData pollData{};
            std::vector<std::function<void()>> deliveries;
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                try {
                    while (connection->processPendingRequest()) {
                    }
                } catch (const std::exception&) {
                    // A message we cannot parse is dropped; the loop goes on with the next one.
                }
                try {
                    pollData = connection->getEventLoopPollData();
                } catch (const std::exception&) {
                    // The bus is gone: nothing more will come, so the reader only rests and looks
                    // again now and then instead of spinning.
                    pollData = {-1, 0, UINT64_MAX};
                }
                deliveries.swap(pendingDeliveries);
            }
            Deliver(deliveries);
            if (!deliveries.empty())
                continue;  // handlers may have left replies behind
            pollfd fds[2] = {{pollData.fd, pollData.events, 0}, {wakeFd, POLLIN, 0}};
            ::poll(fds, 2, PollTimeoutMs(pollData.timeout_usec));
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] ssize_t got = ::read(wakeFd, &count, sizeof count);
            }
        }
    }

    // No exception leaves the reader: a failing handler loses only its own delivery.
    void Deliver(const std::vector<std::function<void()>>& deliveries) const {
        for (const auto& deliver : deliveries) {
            // A handler may have let go of the last owner of the bus: its users are gone.
            if (stopping)
                return;
            try {
                deliver();
            } catch (...) {
            }
        }
    }

    // BlueZ signals a change before it answers the call that made it (Connected before the reply
    // to Pair). The library keeps such signals queued while it waits for the reply; taking them
    // in before the call returns lets the caller read the state the reply stands for.
    void ProcessReceived() {
        try {
            while (connection->processPendingRequest()) {
            }
        } catch (const std::exception&) {
            // A message we cannot parse is dropped, as the reader does.
        }
    }

    template <typename Function>
    auto Locked(const std::string& what, Function function) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        try {
            if constexpr (std::is_void_v<decltype(function())>) {
                function();
                ProcessReceived();
                Wake();
            } else {
                auto result = function();
                ProcessReceived();
                Wake();
                return result;
            }
        } catch (const sdbus::Error& error) {
            Wake();
            ThrowBusError(what, error);
        }
    }

    const MirroredValue* Find(const std::string& path, const std::string& interface,
                              const std::string& name) const {
        auto object = objects.find(path);
        if (object == objects.end())
            return nullptr;
        auto properties = object->second.find(interface);
        if (properties == object->second.end())
            return nullptr;
        auto value = properties->second.find(name);
        return value == properties->second.end() ? nullptr : &value->second;
    }
};

BluezBus::BluezBus(std::chrono::milliseconds callTimeout)
    : impl_(std::make_shared<Impl>(callTimeout)) {
    impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0)
        VORN_THROW(BleException, "cannot create the wake-up event");
    impl_->Connect();
    impl_->reader = std::thread([impl = impl_] { impl->ReadLoop(); });
}

BluezBus::~BluezBus() {
    impl_->stopping = true;
    impl_->Wake();
    if (impl_->reader.get_id() == std::this_thread::get_id()) {
        // The last owner went away inside a delivery: the reader cannot wait for itself. It ends
        // after this delivery without touching the bus again, so the bus is let go of here and
        // nothing of the library is left to the thread that runs on unwaited.
        impl_->reader.detach();
    } else {
        impl_->reader.join();
    }
    impl_->Disconnect();
}

std::vector<std::string> BluezBus::ObjectsWith(const std::string& interface) const {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    std::vector<std::string> paths;
    for (const auto& [path, interfaces] : impl_->objects) {
        if (interfaces.count(interface) > 0)
            paths.push_back(path);
    }
    return paths;
}

std::optional<std::string> BluezBus::StringProperty(const std::string& path,
                                                    const std::string& interface,
                                                    const std::string& name) const {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    const MirroredValue* value = impl_->Find(path, interface, name);
    if (value != nullptr && std::holds_alternative<std::string>(*value))
        return std::get<std::string>(*value);
    return std::nullopt;
}

std::optional<bool> BluezBus::BoolProperty(const std::string& path, const std::string& interface,
                                           const std::string& name) const {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    const MirroredValue* value = impl_->Find(path, interface, name);
    if (value != nullptr && std::holds_alternative<bool>(*value))
        return std::get<bool>(*value);
    return std::nullopt;
}

void BluezBus::Call(const std::string& path, const std::string& interface,
                    const std::string& method) {
    impl_->Locked(method + " on " + path, [&] {
        impl_->Proxy(path)->callMethod(method).onInterface(interface).withTimeout(
            impl_->callTimeout);
    });
}

namespace {

// The reply to a call in flight, handed from the reader thread to the caller.
struct PendingReply {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::optional<sdbus::Error> error;
};

}  // namespace

bool BluezBus::Sync() {
    try {
        Call("/", "org.freedesktop.DBus.Peer", "Ping");
        return true;
    } catch (const BleException&) {
        return false;
    }
}

void BluezBus::LongCall(const std::string& path, const std::string& interface,
                        const std::string& method) {
    const std::string what = method + " on " + path;
    auto reply = std::make_shared<PendingReply>();
    // The proxy owns the call in flight; it is made and dropped under the lock like every use of
    // the connection.
    std::unique_ptr<sdbus::IProxy> proxy;
    {
        std::lock_guard<std::recursive_mutex> guard(impl_->lock);
        try {
            proxy = impl_->Proxy(path);
            proxy->callMethodAsync(method)
                .onInterface(interface)
                .withTimeout(impl_->callTimeout)
                .uponReplyInvoke([reply](const sdbus::Error* error) {
                    std::lock_guard<std::mutex> replyGuard(reply->mutex);
                    if (error != nullptr)
                        reply->error = *error;
                    reply->done = true;
                    reply->arrived.notify_all();
                });
        } catch (const sdbus::Error& error) {
            proxy.reset();  // under the lock, like every use of the connection
            impl_->Wake();
            ThrowBusError(what, error);
        }
        // The reader picks up the call's time-out and its reply.
        impl_->Wake();
    }
    bool answered = false;
    {
        // The bus answers every call, with an error at the latest when its time-out passes; the
        // extra wait only guards against a reader that has stopped.
        std::unique_lock<std::mutex> replyGuard(reply->mutex);
        answered = reply->arrived.wait_for(replyGuard, impl_->callTimeout + std::chrono::seconds(5),
                                           [&] { return reply->done; });
    }
    {
        std::lock_guard<std::recursive_mutex> guard(impl_->lock);
        proxy.reset();
    }
    if (!answered)
        VORN_THROW(BleException, what, "no reply");
    if (reply->error)
        ThrowBusError(what, *reply->error);
}

void BluezBus::SetBoolProperty(const std::string& path, const std::string& interface,
                               const std::string& name, bool value) {
    impl_->Locked("setting " + name + " on " + path, [&] {
        impl_->Proxy(path)
            ->callMethod("Set")
            .onInterface(kProperties)
            .withTimeout(impl_->callTimeout)
            .withArguments(interface, name, sdbus::Variant(value));
    });
}

void BluezBus::SetLeDiscoveryFilter(const std::string& adapterPath, std::int16_t minimumRssi) {
    Properties filter{{"Transport", sdbus::Variant(std::string("le"))},
                      {"RSSI", sdbus::Variant(minimumRssi)}};
    impl_->Locked("SetDiscoveryFilter on " + adapterPath, [&] {
        impl_->Proxy(adapterPath)
            ->callMethod("SetDiscoveryFilter")
            .onInterface("org.bluez.Adapter1")
            .withTimeout(impl_->callTimeout)
            .withArguments(filter);
    });
}

void BluezBus::RemoveDevice(const std::string& adapterPath, const std::string& devicePath) {
    impl_->Locked("RemoveDevice " + devicePath, [&] {
        impl_->Proxy(adapterPath)
            ->callMethod("RemoveDevice")
            .onInterface("org.bluez.Adapter1")
            .withTimeout(impl_->callTimeout)
            .withArguments(sdbus::ObjectPath(devicePath));
    });
}

Bytes BluezBus::ReadValue(const std::string& characteristicPath) {
    return impl_->Locked("ReadValue on " + characteristicPath, [&] {
        Bytes value;
        impl_->Proxy(characteristicPath)
            ->callMethod("ReadValue")
            .onInterface(kCharacteristicInterface)
            .withTimeout(impl_->callTimeout)
            .withArguments(Properties{})
            .storeResultsTo(value);
        return value;
    });
}

void BluezBus::WriteValue(const std::string& characteristicPath, const Bytes& value,
                          const std::string& type) {
    Properties options{{"type", sdbus::Variant(type)}};
    impl_->Locked("WriteValue on " + characteristicPath, [&] {
        impl_->Proxy(characteristicPath)
            ->callMethod("WriteValue")
            .onInterface(kCharacteristicInterface)
            .withTimeout(impl_->callTimeout)
            .withArguments(value, options);
    });
}

bool BluezBus::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int fd = -1;
        {
            std::lock_guard<std::recursive_mutex> guard(impl_->lock);
            impl_->ProcessReceived();
            if (!impl_->pendingDeliveries.empty())
                impl_->Wake();  // the reader hands them on
            if (condition())
                return true;
            try {
                fd = impl_->connection->getEventLoopPollData().fd;
            } catch (const sdbus::Error&) {
                fd = -1;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Woken by the bus's next message; the reader may take it first, so the wait is short.
        pollfd bus{fd, POLLIN, 0};
        ::poll(&bus, fd < 0 ? 0 : 1, static_cast<int>(std::min<long long>(left.count(), 20)));
    }
}

void BluezBus::SetDeviceHandler(ObjectHandler handler) {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    impl_->deviceHandler = std::move(handler);
}

void BluezBus::SetAdapterHandler(std::function<void()> handler) {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    impl_->adapterHandler = std::move(handler);
}

void BluezBus::SetValueHandler(const std::string& characteristicPath, ValueHandler handler) {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    impl_->valueHandlers[characteristicPath] = std::make_shared<ValueHandler>(std::move(handler));
}

void BluezBus::ClearValueHandler(const std::string& characteristicPath) {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    impl_->valueHandlers.erase(characteristicPath);
}

}  // namespace Vorn::Ble
