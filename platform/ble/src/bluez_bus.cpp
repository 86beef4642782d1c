#include "bluez_bus.h"

#include <poll.h>
#include <pthread.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "vorn/ble/ble_exception.h"
#include "vorn/system/system_bus.h"
#include "vorn/system/wake_descriptor.h"

namespace Vorn::Ble {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kCharacteristicInterface = "org.bluez.GattCharacteristic1";
// Only BlueZ's own signals: any program on the system bus may send these.
constexpr const char* kObjectManagerMatch =
    "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager'";
constexpr const char* kPropertiesMatch =
    "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',path_namespace='/org/bluez'";
// A missed wake-up costs at most this long; it is a safety net, not a clock anything relies on.
constexpr int kLongestPollMs = 500;

// What the mirror keeps of a property value: only the kinds the central reads, as plain values.
using MirroredValue = std::variant<std::monostate, bool, std::string>;
using MirroredProperties = std::map<std::string, MirroredValue>;
using MirroredInterfaces = std::map<std::string, MirroredProperties>;
using MirroredObjects = std::map<std::string, MirroredInterfaces>;

using Message = Vorn::SystemBus::Message;
using Slot = Vorn::SystemBus::Slot;

// The readers below follow sd-bus's convention: a negative result is an errno value, and a
// message that does not hold what it should is dropped whole by its caller.

// One property's value (a variant): bools, texts and object paths are mirrored, anything else is
// skipped; a byte array goes to `bytes` when it is wanted (a characteristic's new value).
int ReadValue(sd_bus_message* message, MirroredValue& value, std::optional<Bytes>* bytes) {
    char type = 0;
    const char* contents = nullptr;
    int result = sd_bus_message_peek_type(message, &type, &contents);
    if (result <= 0 || type != SD_BUS_TYPE_VARIANT || contents == nullptr) {
        return result < 0 ? result : -EBADMSG;
    }
    const std::string signature = contents;
    if ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents)) < 0) {
        return result;
    }
    value = std::monostate{};
    if (signature == "b") {
        int flag = 0;
        result = sd_bus_message_read_basic(message, SD_BUS_TYPE_BOOLEAN, &flag);
        value = flag != 0;
    } else if (signature == "s" || signature == "o") {
        const char* text = nullptr;
        result = sd_bus_message_read_basic(message, signature[0], &text);
        value = std::string(text != nullptr ? text : "");
    } else if (signature == "ay" && bytes != nullptr) {
        const void* data = nullptr;
        std::size_t size = 0;
        result = sd_bus_message_read_array(message, SD_BUS_TYPE_BYTE, &data, &size);
        const auto* first = static_cast<const std::uint8_t*>(data);
        *bytes = size > 0 ? Bytes(first, first + size) : Bytes();
    } else {
        result = sd_bus_message_skip(message, signature.c_str());
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

// a{sv}: `value` receives the byte array of a property named "Value", when wanted.
int ReadProperties(sd_bus_message* message, MirroredProperties& properties,
                   std::optional<Bytes>* value) {
    int result = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
    if (result <= 0) {
        return result < 0 ? result : -EBADMSG;
    }
    while ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* name = nullptr;
        if ((result = sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &name)) < 0) {
            return result;
        }
        const std::string key = name;
        MirroredValue mirrored;
        if ((result = ReadValue(message, mirrored, key == "Value" ? value : nullptr)) < 0 ||
            (result = sd_bus_message_exit_container(message)) < 0) {
            return result;
        }
        properties[key] = std::move(mirrored);
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

// a{sa{sv}}
int ReadInterfaces(sd_bus_message* message, MirroredInterfaces& interfaces) {
    int result = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
    if (result <= 0) {
        return result < 0 ? result : -EBADMSG;
    }
    while ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) >
           0) {
        const char* name = nullptr;
        if ((result = sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &name)) < 0) {
            return result;
        }
        const std::string key = name;
        if ((result = ReadProperties(message, interfaces[key], nullptr)) < 0 ||
            (result = sd_bus_message_exit_container(message)) < 0) {
            return result;
        }
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

// a{oa{sa{sv}}}
int ReadManagedObjects(sd_bus_message* message, MirroredObjects& objects) {
    int result = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
    if (result <= 0) {
        return result < 0 ? result : -EBADMSG;
    }
    while ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY,
                                                    "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        if ((result = sd_bus_message_read_basic(message, SD_BUS_TYPE_OBJECT_PATH, &path)) < 0) {
            return result;
        }
        const std::string key = path;
        if ((result = ReadInterfaces(message, objects[key])) < 0 ||
            (result = sd_bus_message_exit_container(message)) < 0) {
            return result;
        }
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

// as
int ReadTexts(sd_bus_message* message, std::vector<std::string>& texts) {
    int result = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "s");
    if (result <= 0) {
        return result < 0 ? result : -EBADMSG;
    }
    const char* text = nullptr;
    while ((result = sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &text)) > 0) {
        texts.emplace_back(text);
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

std::string ErrnoProblem(int result) {
    return SystemBus::Problem(result);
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

// What the reader waits for on the connection.
struct PollData {
    int fd = -1;
    short events = 0;
    std::uint64_t timeoutUsec = UINT64_MAX;
};

// The reply to a call in flight, handed from the reader thread to the caller.
struct PendingReply {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::optional<std::string> error;
};

int OnLongCallReply(sd_bus_message* message, void* pending, sd_bus_error* /*error*/) {
    auto* reply = static_cast<PendingReply*>(pending);
    const sd_bus_error* error = sd_bus_message_get_error(message);
    std::lock_guard<std::mutex> guard(reply->mutex);
    if (error != nullptr)
        reply->error = SystemBus::Problem(-EIO, error->name, error->message);
    reply->done = true;
    reply->arrived.notify_all();
    return 0;
}

}  // namespace

struct BluezBus::Impl {
    std::chrono::milliseconds callTimeout;
    // Serialises every use of the connection: sd-bus is not safe for simultaneous use.
    mutable std::recursive_mutex lock;
    SystemBus::Connection bus;
    std::vector<Slot> matches;
    MirroredObjects objects;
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
        bus.reset();
    }

    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // Every step is bounded: a bus that takes the connection and never answers holds the caller
    // for `connectTimeout` at most, the subscriptions too, BlueZ's first answer for a call's.
    void Connect(std::chrono::milliseconds connectTimeout) {
        std::string problem;
        bus = SystemBus::Open(connectTimeout, problem);
        if (!bus)
            VORN_THROW(BleException, "cannot open the system bus", problem);
        AddMatch(kObjectManagerMatch, &Impl::OnObjectManagerThunk);
        AddMatch(kPropertiesMatch, &Impl::OnPropertiesChangedThunk);
        LoadManagedObjects();
    }

    // Subscribes through the bus's AddMatch, which waits at most the bus's own call time-out.
    void AddMatch(const char* rule, sd_bus_message_handler_t handler) {
        sd_bus_slot* slot = nullptr;
        const int result = sd_bus_add_match(bus.get(), &slot, rule, handler, this);
        if (result < 0)
            VORN_THROW(BleException, "cannot subscribe to BlueZ's signals", ErrnoProblem(result));
        matches.emplace_back(slot);
    }

    // BlueZ absent from the bus leaves the mirror empty: no adapter, so nothing is available.
    void LoadManagedObjects() {
        MirroredObjects managed;
        try {
            Message reply =
                CallMethod("GetManagedObjects", "/", kObjectManager, "GetManagedObjects", nullptr);
            if (ReadManagedObjects(reply.get(), managed) < 0)
                return;
        } catch (const BleException&) {
            return;
        }
        for (auto& [path, interfaces] : managed) {
            for (auto& [name, properties] : interfaces)
                objects[path][name] = std::move(properties);
        }
    }

    // Calls a method of BlueZ's object at `path`, with the arguments `append` adds; the reply.
    // Throws BleException naming `what` when the call fails or is not answered within the call
    // time-out.
    Message CallMethod(const std::string& what, const std::string& path, const char* interface,
                       const char* method, const std::function<int(sd_bus_message*)>& append) {
        sd_bus_message* made = nullptr;
        int result = sd_bus_message_new_method_call(bus.get(), &made, kBluez, path.c_str(),
                                                    interface, method);
        Message call(made);
        if (result >= 0 && append)
            result = append(call.get());
        if (result < 0)
            VORN_THROW(BleException, what, "cannot make the call: " + ErrnoProblem(result));
        SystemBus::Error error;
        sd_bus_message* answered = nullptr;
        result = sd_bus_call(bus.get(), call.get(), SystemBus::Microseconds(callTimeout),
                             error.get(), &answered);
        Message reply(answered);
        if (result < 0)
            VORN_THROW(BleException, what, error.Describe(result));
        return reply;
    }

    // sd-bus calls these from C: nothing may be thrown through it. A message that cannot be read
    // is dropped.
    static int OnObjectManagerThunk(sd_bus_message* message, void* self, sd_bus_error*) {
        try {
            static_cast<Impl*>(self)->OnObjectManagerSignal(message);
        } catch (...) {
        }
        return 0;
    }
    static int OnPropertiesChangedThunk(sd_bus_message* message, void* self, sd_bus_error*) {
        try {
            static_cast<Impl*>(self)->OnPropertiesChanged(message);
        } catch (...) {
        }
        return 0;
    }

    void OnObjectManagerSignal(sd_bus_message* message) {
        const char* memberName = sd_bus_message_get_member(message);
        const std::string member = memberName != nullptr ? memberName : "";
        const char* objectPath = nullptr;
        if (member == "InterfacesAdded") {
            MirroredInterfaces added;
            if (sd_bus_message_read_basic(message, SD_BUS_TYPE_OBJECT_PATH, &objectPath) < 0 ||
                ReadInterfaces(message, added) < 0)
                return;
            const std::string path = objectPath;
            bool newDevice = added.count(kDeviceInterface) > 0;
            if (added.count(kAdapterInterface) > 0)
                QueueAdapterEvent();
            for (auto& [name, properties] : added)
                objects[path][name] = std::move(properties);
            if (newDevice)
                QueueDeviceEvent(path, DeviceEvent::Kind::Added, {});
        } else if (member == "InterfacesRemoved") {
            std::vector<std::string> removed;
            if (sd_bus_message_read_basic(message, SD_BUS_TYPE_OBJECT_PATH, &objectPath) < 0 ||
                ReadTexts(message, removed) < 0)
                return;
            const std::string path = objectPath;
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

    void OnPropertiesChanged(sd_bus_message* message) {
        const char* interfaceName = nullptr;
        MirroredProperties changed;
        std::optional<Bytes> value;
        std::vector<std::string> invalidated;
        if (sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &interfaceName) < 0 ||
            ReadProperties(message, changed, &value) < 0 || ReadTexts(message, invalidated) < 0)
            return;
        const std::string interface = interfaceName;
        const char* objectPath = sd_bus_message_get_path(message);
        auto object = objects.find(objectPath != nullptr ? objectPath : "");
        if (object == objects.end())
            return;
        const std::string path = object->first;
        auto& properties = object->second[interface];
        std::vector<std::string> names;
        for (auto& [name, mirrored] : changed) {
            properties[name] = std::move(mirrored);
            names.push_back(name);
        }
        for (const auto& name : invalidated)
            properties.erase(name);
        if (interface == kAdapterInterface) {
            QueueAdapterEvent();
        } else if (interface == kDeviceInterface) {
            QueueDeviceEvent(path, DeviceEvent::Kind::Changed, names);
        } else if (interface == kCharacteristicInterface && value) {
            QueueValue(path, std::move(*value));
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

    void QueueValue(const std::string& path, Bytes value) {
        auto handler = valueHandlers.find(path);
        if (handler == valueHandlers.end())
            return;
        pendingDeliveries.push_back(
            [handler = handler->second, bytes = std::move(value)] { (*handler)(bytes); });
    }

    // Where and until when the reader waits; once the bus is gone, nothing more will come, so the
    // reader only rests and looks again now and then instead of spinning.
    PollData WhatToWaitFor() const {
        PollData data;
        const int fd = sd_bus_get_fd(bus.get());
        const int events = sd_bus_get_events(bus.get());
        std::uint64_t timeout = UINT64_MAX;
        if (fd < 0 || events < 0 || sd_bus_get_timeout(bus.get(), &timeout) < 0)
            return data;
        data.fd = fd;
        data.events = static_cast<short>(events);
        data.timeoutUsec = timeout;
        return data;
    }

    void ReadLoop() {
        pthread_setname_np(pthread_self(), "BLE D-Bus");
        while (!stopping) {
            PollData pollData;
            std::vector<std::function<void()>> deliveries;
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                ProcessReceived();
                pollData = WhatToWaitFor();
                deliveries.swap(pendingDeliveries);
            }
            Deliver(deliveries);
            if (!deliveries.empty())
                continue;  // handlers may have left replies behind
            pollfd fds[2] = {{pollData.fd, pollData.events, 0}, {wakeFd, POLLIN, 0}};
            ::poll(fds, 2, PollTimeoutMs(pollData.timeoutUsec));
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
    // to Pair). sd-bus keeps such signals queued while it waits for the reply; taking them in
    // before the call returns lets the caller read the state the reply stands for. Also what the
    // reader does with everything that arrives; a connection that is gone has nothing to take.
    void ProcessReceived() {
        while (sd_bus_process(bus.get(), nullptr) > 0) {
        }
    }

    // Runs a call under the lock, takes in what arrived meanwhile and lets the reader look again
    // (at the signals left queued and at the connection's next time-out), also when it throws.
    template <typename Function>
    auto Locked(Function function) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        struct WakeReader {
            const Impl& impl;
            ~WakeReader() { impl.Wake(); }
        } wake{*this};
        if constexpr (std::is_void_v<decltype(function())>) {
            function();
            ProcessReceived();
        } else {
            auto result = function();
            ProcessReceived();
            return result;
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

BluezBus::BluezBus(std::chrono::milliseconds callTimeout, std::chrono::milliseconds connectTimeout)
    : impl_(std::make_shared<Impl>(callTimeout)) {
    try {
        impl_->wakeFd = OpenWakeDescriptor("the BlueZ connection's reader");
    } catch (const SystemException& error) {
        // Callers tell a central that cannot be made by this library's exception.
        VORN_THROW(BleException, error.Message(), error.Code());
    }
    impl_->Connect(connectTimeout);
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
    impl_->Locked([&] {
        impl_->CallMethod(method + " on " + path, path, interface.c_str(), method.c_str(), nullptr);
    });
}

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
    // The slot owns the call in flight; it is made and dropped under the lock like every use of
    // the connection, and with it the reader's reference to the reply.
    Slot call;
    {
        std::lock_guard<std::recursive_mutex> guard(impl_->lock);
        sd_bus_message* made = nullptr;
        int result = sd_bus_message_new_method_call(impl_->bus.get(), &made, kBluez, path.c_str(),
                                                    interface.c_str(), method.c_str());
        Message message(made);
        sd_bus_slot* slot = nullptr;
        if (result >= 0)
            result = sd_bus_call_async(impl_->bus.get(), &slot, message.get(), &OnLongCallReply,
                                       reply.get(), SystemBus::Microseconds(impl_->callTimeout));
        // The reader picks up the call's time-out and its reply.
        impl_->Wake();
        if (result < 0)
            VORN_THROW(BleException, what, ErrnoProblem(result));
        call.reset(slot);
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
        call.reset();
    }
    if (!answered)
        VORN_THROW(BleException, what, "no reply");
    if (reply->error)
        VORN_THROW(BleException, what, *reply->error);
}

void BluezBus::SetBoolProperty(const std::string& path, const std::string& interface,
                               const std::string& name, bool value) {
    impl_->Locked([&] {
        impl_->CallMethod("setting " + name + " on " + path, path, kProperties, "Set",
                          [&](sd_bus_message* call) {
                              return sd_bus_message_append(call, "ssv", interface.c_str(),
                                                           name.c_str(), "b", value ? 1 : 0);
                          });
    });
}

void BluezBus::SetLeDiscoveryFilter(const std::string& adapterPath, std::int16_t minimumRssi) {
    impl_->Locked([&] {
        impl_->CallMethod("SetDiscoveryFilter on " + adapterPath, adapterPath, kAdapterInterface,
                          "SetDiscoveryFilter", [&](sd_bus_message* call) {
                              return sd_bus_message_append(call, "a{sv}", 2, "RSSI", "n",
                                                           minimumRssi, "Transport", "s", "le");
                          });
    });
}

void BluezBus::RemoveDevice(const std::string& adapterPath, const std::string& devicePath) {
    impl_->Locked([&] {
        impl_->CallMethod("RemoveDevice " + devicePath, adapterPath, kAdapterInterface,
                          "RemoveDevice", [&](sd_bus_message* call) {
                              return sd_bus_message_append(call, "o", devicePath.c_str());
                          });
    });
}

Bytes BluezBus::ReadValue(const std::string& characteristicPath) {
    const std::string what = "ReadValue on " + characteristicPath;
    return impl_->Locked([&] {
        Message reply = impl_->CallMethod(
            what, characteristicPath, kCharacteristicInterface, "ReadValue",
            [](sd_bus_message* call) { return sd_bus_message_append(call, "a{sv}", 0); });
        const void* data = nullptr;
        std::size_t size = 0;
        const int result = sd_bus_message_read_array(reply.get(), SD_BUS_TYPE_BYTE, &data, &size);
        if (result < 0)
            VORN_THROW(BleException, what, "the reply holds no value: " + ErrnoProblem(result));
        const auto* first = static_cast<const std::uint8_t*>(data);
        return size > 0 ? Bytes(first, first + size) : Bytes();
    });
}

void BluezBus::WriteValue(const std::string& characteristicPath, const Bytes& value,
                          const std::string& type) {
    impl_->Locked([&] {
        impl_->CallMethod("WriteValue on " + characteristicPath, characteristicPath,
                          kCharacteristicInterface, "WriteValue", [&](sd_bus_message* call) {
                              const int result = sd_bus_message_append_array(
                                  call, SD_BUS_TYPE_BYTE, value.data(), value.size());
                              return result < 0 ? result
                                                : sd_bus_message_append(call, "a{sv}", 1, "type",
                                                                        "s", type.c_str());
                          });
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
            fd = sd_bus_get_fd(impl_->bus.get());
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
