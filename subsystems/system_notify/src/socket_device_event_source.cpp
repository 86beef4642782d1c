/*
 * Carries device events over a Unix datagram socket, one encoded event to a datagram. The source
 * binds its socket through a SocketFolder, and a watch thread calls ReadOne, which decodes a
 * datagram and passes the event to the sink. SendDeviceEvent is the other end: it opens a socket
 * for one event and closes it again. Stopping has to go in order: the thread, the descriptor, the
 * socket file, then the folder.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fd_watch_thread.h"
#include "socket_folder.h"
#include "vorn/application/log_hook.h"
#include "vorn/system_notify/device_event_socket.h"

namespace Vorn {

namespace {

// Shared by both ends: the sender refuses a longer text, since recv would cut it to this buffer.
constexpr std::size_t kLargestDatagram = 64 * 1024;

// Fills address with the path; false when the path does not fit.
bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the memset provides: where sun_path
    // holds 108 bytes, 107 characters fit and 108 do not.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

class SocketDeviceEventSource : public DeviceEventSource {
public:
    explicit SocketDeviceEventSource(std::string path) : path_(std::move(path)) {}
    ~SocketDeviceEventSource() override { Stop(); }

    bool Start(const DeviceEventSink& sink) override {
        sockaddr_un address;
        // A source that is already started refuses a second Start. The address only serves to
        // check the path here; SocketFolder builds the one that is bound.
        if (fd_ >= 0 || !MakeAddress(path_, address)) {
            return false;
        }
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return false;
        }
        // Only the folder's owner may send events: the rig that plays the devices may run as
        // another account than this program (a user's pen simulator beside a service of root's).
        folder_ = std::make_unique<SocketFolder>(path_);
        std::string problem;
        // Kept in the member before the watch starts, so that Close also removes the socket file
        // when only the thread fails.
        bound_ = folder_->Bind(fd_, problem);
        if (bound_ && !watch_.Start("SystemNotify-sock", fd_, [this, sink] { ReadOne(sink); })) {
            problem = "no thread watches the socket";
        }
        if (!problem.empty()) {
            VORN_HOOK_LOG("Vorn::SocketDeviceEventSource::Start", LogError)
                << "cannot listen for device events at " << path_ << ": " << problem;
            Close();
            return false;
        }
        return true;
    }

    void Stop() override {
        // The thread ends before the descriptor closes; otherwise ReadOne could read from a closed
        // number or one reused for another file.
        watch_.Stop();
        Close();
    }

private:
    void ReadOne(const DeviceEventSink& sink) {
        std::vector<char> buffer(kLargestDatagram);
        // A wake-up with nothing left to read returns at once instead of blocking the watch
        // thread. An empty datagram is skipped as well.
        const ssize_t count = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count <= 0) {
            return;
        }
        const auto event = DecodeDeviceEvent(std::string(buffer.data(), std::size_t(count)));
        if (!event) {
            VORN_HOOK_LOG("Vorn::SocketDeviceEventSource::ReadOne", LogFailure)
                << "malformed device event dropped";
            return;
        }
        sink(*event);
    }

    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (bound_) {
            folder_->Remove();
            bound_ = false;
        }
        // Last, because Remove still works through the folder's descriptor.
        folder_.reset();
    }

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<SocketFolder> folder_;
    bool bound_ = false;  // the socket file is ours to remove
    FdWatchThread watch_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> MakeSocketDeviceEventSource(const std::string& socketPath) {
    return std::make_unique<SocketDeviceEventSource>(socketPath);
}

bool SendDeviceEvent(const std::string& socketPath, const DeviceEvent& event) {
    sockaddr_un address;
    const std::string text = EncodeDeviceEvent(event);
    if (!MakeAddress(socketPath, address) || text.size() > kLargestDatagram) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const ssize_t sent = sendto(fd, text.data(), text.size(), 0,
                                reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    // A failed send gives -1, which never equals the size, so it also returns false.
    return sent == static_cast<ssize_t>(text.size());
}

}  // namespace Vorn
