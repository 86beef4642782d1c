// A stand-in for the hidraw build of hidapi, with the same C entry points as far as the dongle
// code calls them. Loaded in place of the system library (it carries the same soname and comes
// first on LD_LIBRARY_PATH), it takes its devices and input reports from the pen simulator over
// a Unix socket and sends every output report back to it.

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "pen_simulator/wire_protocol.h"

#define FAKE_HID_EXPORT extern "C" __attribute__((visibility("default")))

// The library's public record of one device, laid out as the real library lays it out.
struct hid_device_info {
    char* path;
    unsigned short vendor_id;
    unsigned short product_id;
    wchar_t* serial_number;
    unsigned short release_number;
    wchar_t* manufacturer_string;
    wchar_t* product_string;
    unsigned short usage_page;
    unsigned short usage;
    int interface_number;
    hid_device_info* next;
    int bus_type;
};

// One open device. A read waits on wakeFd, as the real library waits on the hidraw device, so
// that a signal ends a read in the same way (-1, EINTR).
struct hid_device_ {
    std::uint32_t deviceId = 0;
    bool nonblocking = false;
    bool gone = false;
    int wakeFd = -1;
    std::deque<std::vector<std::uint8_t>> reports;

    void Wake() const {
        const std::uint64_t one = 1;
        if (::write(wakeFd, &one, sizeof one) < 0) {
            // The counter is only full after 2^64 - 2 wake-ups without a read.
        }
    }
};

namespace {

using namespace pen_simulator;

constexpr auto kFirstDeviceListWait = std::chrono::seconds(5);

// Off: a signal ends a waiting read (-1), as it ends the real library's wait. On: the read goes
// on through signals until a report, a failure or its time-out, as a library that restarts its
// wait would; for tests of a close that must not depend on the signal.
std::atomic<bool> readsOutlastSignals{false};

class SimulatorLink {
public:
    ~SimulatorLink() {
        std::unique_lock<std::mutex> lock(mutex_);
        DisconnectLocked(lock);
    }

    int Init() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++stats_.inits;
        initialised_ = true;
        ConnectLocked(lock);
        return 0;
    }

    int Exit() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++stats_.exits;
        if (!open_.empty()) {
            // Tearing the library down under an open device: the device stops working.
            ++stats_.exitsWithOpenDevices;
            for (auto* device : open_) {
                device->gone = true;
                device->Wake();
            }
            changed_.notify_all();
        }
        initialised_ = false;
        DisconnectLocked(lock);
        return 0;
    }

    hid_device_info* Enumerate(unsigned short vendorId, unsigned short productId) {
        std::unique_lock<std::mutex> lock(mutex_);
        ConnectLocked(lock);
        hid_device_info* first = nullptr;
        hid_device_info** next = &first;
        for (const auto& device : devices_) {
            if ((vendorId != 0 && device.vendorId != vendorId) ||
                (productId != 0 && device.productId != productId)) {
                continue;
            }
            auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
            info->path = strdup(device.path.c_str());
            info->vendor_id = device.vendorId;
            info->product_id = device.productId;
            info->serial_number = wcsdup(L"");
            info->manufacturer_string = wcsdup(L"Vellix");
            info->product_string = wcsdup(L"Vellix pen dongle");
            info->interface_number = device.interfaceNumber;
            info->bus_type = 1;
            *next = info;
            next = &info->next;
        }
        return first;
    }

    hid_device_* OpenPath(const char* path) {
        std::unique_lock<std::mutex> lock(mutex_);
        ConnectLocked(lock);
        for (const auto& device : devices_) {
            if (path != nullptr && device.path == path) {
                const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                if (wakeFd < 0) {
                    return nullptr;
                }
                auto* opened = new hid_device_();
                opened->deviceId = device.id;
                opened->wakeFd = wakeFd;
                open_.insert(opened);
                ++stats_.opens;
                return opened;
            }
        }
        return nullptr;
    }

    int SetNonblocking(hid_device_* device, int nonblocking) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!IsOpenLocked(device)) {
            return -1;
        }
        device->nonblocking = nonblocking != 0;
        return 0;
    }

    int Read(hid_device_* device, unsigned char* data, std::size_t length, int milliseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++stats_.reads;
        if (!IsOpenLocked(device)) {
            ++stats_.failedReads;
            return -1;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
        for (;;) {
            if (device->gone) {
                ++stats_.failedReads;
                return -1;
            }
            if (!device->reports.empty()) {
                return TakeReport(*device, data, length);
            }
            int waitMs = -1;
            if (milliseconds >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    return 0;
                }
                waitMs = static_cast<int>(left.count());
            }
            if (!WaitForWake(lock, *device, waitMs) || !IsOpenLocked(device)) {
                ++stats_.failedReads;
                return -1;
            }
        }
    }

    int Write(hid_device_* device, const unsigned char* data, std::size_t length) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!IsOpenLocked(device) || device->gone || fd_ < 0) {
            return -1;
        }
        ++stats_.writes;
        BodyWriter body;
        body.U32(device->deviceId).Bytes(data, length);
        const int fd = fd_;
        lock.unlock();
        std::lock_guard<std::mutex> sending(sendMutex_);
        return SendMessage(fd, MessageType::Write, body.Get()) ? static_cast<int>(length) : -1;
    }

    void Close(hid_device_* device) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!IsOpenLocked(device)) {
            return;
        }
        open_.erase(device);
        ::close(device->wakeFd);
        ++stats_.closes;
        delete device;
    }

private:
    static int TakeReport(hid_device_& device, unsigned char* data, std::size_t length) {
        std::vector<std::uint8_t> report = std::move(device.reports.front());
        device.reports.pop_front();
        const std::size_t count = std::min(length, report.size());
        if (count > 0) {  // an empty report has no bytes to copy (and may have no buffer)
            std::memcpy(data, report.data(), count);
        }
        return static_cast<int>(count);
    }

    // Waits unlocked until the device is woken, the time (-1: none) is up or a signal comes; false
    // when a signal ended the wait, as it ends the real library's read (the caller waits again
    // for the time left otherwise).
    static bool WaitForWake(std::unique_lock<std::mutex>& lock, const hid_device_& device,
                            int waitMs) {
        pollfd wake{device.wakeFd, POLLIN, 0};
        lock.unlock();
        const int ready = ::poll(&wake, 1, waitMs);
        const bool interrupted = ready < 0 && errno == EINTR && !readsOutlastSignals;
        std::uint64_t count = 0;
        if (ready > 0 && ::read(wake.fd, &count, sizeof count) < 0) {
            // Another reader of the same device took the wake-up first.
        }
        lock.lock();
        return !interrupted;
    }

    bool IsOpenLocked(hid_device_* device) {
        if (device == nullptr || open_.count(device) == 0) {
            ++stats_.callsOnUnknownDevice;
            return false;
        }
        return true;
    }

    // Connects to the simulator named by the environment when not connected, and waits for its
    // first device list. Without a simulator there are no devices.
    void ConnectLocked(std::unique_lock<std::mutex>& lock) {
        if (connected_) {
            return;
        }
        JoinReaderLocked(lock);
        const char* folder = std::getenv(kSocketFolderVariable);
        if (folder == nullptr) {
            return;
        }
        const std::string path = SocketPath(folder);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || path.size() >= sizeof address.sun_path) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        std::strcpy(address.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        fd_ = fd;
        connected_ = true;
        deviceListSeen_ = false;
        reader_ = std::thread(&SimulatorLink::ReaderLoop, this, fd);
        {
            std::lock_guard<std::mutex> sending(sendMutex_);
            SendMessage(fd, MessageType::Hello, BodyWriter().U32(getpid()).Get());
        }
        changed_.wait_for(lock, kFirstDeviceListWait,
                          [this] { return deviceListSeen_ || !connected_; });
    }

    void DisconnectLocked(std::unique_lock<std::mutex>& lock) {
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
        }
        JoinReaderLocked(lock);
    }

    void JoinReaderLocked(std::unique_lock<std::mutex>& lock) {
        if (reader_.joinable()) {
            std::thread reader = std::move(reader_);
            lock.unlock();
            reader.join();
            lock.lock();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        connected_ = false;
        ApplyDeviceListLocked({});
    }

    void ReaderLoop(int fd) {
        pthread_setname_np(pthread_self(), "FakeHidLink");
        MessageType type;
        std::vector<std::uint8_t> body;
        while (ReceiveMessage(fd, type, body)) {
            Handle(fd, type, body);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = false;
        ApplyDeviceListLocked({});
        changed_.notify_all();
    }

    void Handle(int fd, MessageType type, const std::vector<std::uint8_t>& body) {
        BodyReader reader(body);
        switch (type) {
            case MessageType::Devices:
                HandleDevices(fd, reader);
                break;
            case MessageType::Report:
                HandleReport(reader);
                break;
            case MessageType::StatsRequest:
                HandleStatsRequest(fd, reader.U32());
                break;
            default:
                break;
        }
    }

    void HandleDevices(int fd, BodyReader& reader) {
        const std::uint32_t seq = reader.U32();
        std::vector<DeviceRecord> devices(reader.U16());
        for (auto& device : devices) {
            device.id = reader.U32();
            device.vendorId = reader.U16();
            device.productId = reader.U16();
            device.interfaceNumber = static_cast<std::int32_t>(reader.U32());
            device.path = reader.Text();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ApplyDeviceListLocked(devices);
            deviceListSeen_ = true;
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> sending(sendMutex_);
        SendMessage(fd, MessageType::Ack, BodyWriter().U32(seq).Get());
    }

    // A device that left the list fails every later read of its open handles.
    void ApplyDeviceListLocked(std::vector<DeviceRecord> devices) {
        devices_ = std::move(devices);
        for (auto* device : open_) {
            bool present = false;
            for (const auto& record : devices_) {
                present = present || record.id == device->deviceId;
            }
            if (!present) {
                device->gone = true;
                device->Wake();
            }
        }
        changed_.notify_all();
    }

    void HandleReport(BodyReader& reader) {
        const std::uint32_t id = reader.U32();
        std::vector<std::uint8_t> report = reader.Rest();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto* device : open_) {
            if (device->deviceId == id && !device->gone) {
                device->reports.push_back(report);
                device->Wake();
            }
        }
        changed_.notify_all();
    }

    void HandleStatsRequest(int fd, std::uint32_t seq) {
        BodyWriter body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body.U32(seq)
                .U64(stats_.inits)
                .U64(stats_.exits)
                .U64(stats_.exitsWithOpenDevices)
                .U64(stats_.opens)
                .U64(stats_.closes)
                .U64(stats_.reads)
                .U64(stats_.failedReads)
                .U64(stats_.writes)
                .U64(stats_.callsOnUnknownDevice);
        }
        std::lock_guard<std::mutex> sending(sendMutex_);
        SendMessage(fd, MessageType::Stats, body.Get());
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex sendMutex_;
    int fd_ = -1;
    bool connected_ = false;
    bool deviceListSeen_ = false;
    bool initialised_ = false;
    std::thread reader_;
    std::vector<DeviceRecord> devices_;
    std::set<hid_device_*> open_;
    LibraryStats stats_;
};

SimulatorLink& Link() {
    static SimulatorLink link;
    return link;
}

}  // namespace

FAKE_HID_EXPORT int hid_init(void) {
    return Link().Init();
}

FAKE_HID_EXPORT int hid_exit(void) {
    return Link().Exit();
}

FAKE_HID_EXPORT hid_device_info* hid_enumerate(unsigned short vendor_id,
                                               unsigned short product_id) {
    return Link().Enumerate(vendor_id, product_id);
}

FAKE_HID_EXPORT void hid_free_enumeration(hid_device_info* devices) {
    while (devices != nullptr) {
        hid_device_info* next = devices->next;
        std::free(devices->path);
        std::free(devices->serial_number);
        std::free(devices->manufacturer_string);
        std::free(devices->product_string);
        std::free(devices);
        devices = next;
    }
}

FAKE_HID_EXPORT hid_device_* hid_open_path(const char* path) {
    return Link().OpenPath(path);
}

FAKE_HID_EXPORT int hid_set_nonblocking(hid_device_* device, int nonblock) {
    return Link().SetNonblocking(device, nonblock);
}

FAKE_HID_EXPORT int hid_read_timeout(hid_device_* device, unsigned char* data, std::size_t length,
                                     int milliseconds) {
    return Link().Read(device, data, length, milliseconds);
}

FAKE_HID_EXPORT int hid_write(hid_device_* device, const unsigned char* data, std::size_t length) {
    return Link().Write(device, data, length);
}

FAKE_HID_EXPORT void hid_close(hid_device_* device) {
    Link().Close(device);
}

// Lets a test make sure that this library, not the system's, was loaded.
FAKE_HID_EXPORT int vellix_fake_hidapi_loaded(void) {
    return 1;
}

// Makes waiting reads go on through signals (non-zero) or end at one (0, the default).
FAKE_HID_EXPORT void vellix_fake_hidapi_set_reads_outlast_signals(int outlast) {
    readsOutlastSignals = outlast != 0;
}
