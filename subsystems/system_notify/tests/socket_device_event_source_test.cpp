/*
 * Exercises a device event source that listens on a Unix datagram socket, from the sending side.
 * The fixture makes a fresh folder under /tmp and a source for the path "events" in it. A started
 * source hands events to a sink that appends them to received_ under mutex_ and signals changed_,
 * and WaitFor blocks on that signal. The tests check delivery order, the socket file's permissions
 * and removal, and which existing paths a source refuses.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vorn/system_notify/device_event_socket.h"
#include "vorn/test_support/temp_folder.h"

namespace Vorn {
namespace {

class SocketSourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and is
        // copied to folder_ only afterwards.
        char pattern[] = "/tmp/vorn_notify_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        socketPath_ = folder_ + "/events";
        source_ = MakeSocketDeviceEventSource(socketPath_);
    }
    void TearDown() override {
        // Members are destroyed in reverse order of declaration, so source_ would outlive the
        // mutex and vector its sink uses; resetting it here ends it first. rmdir then needs an
        // empty folder, so tests unlink what they add.
        source_.reset();
        rmdir(folder_.c_str());
    }

    bool StartRecording() {
        return source_->Start([this](const DeviceEvent& event) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(event);
            changed_.notify_all();
        });
    }

    // Waits (with a generous safety limit) until count events arrived.
    std::vector<DeviceEvent> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The result of the wait is ignored: on a timeout the shorter list is returned, and the
        // caller's comparison fails.
        changed_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return received_.size() >= count; });
        return received_;
    }

    std::string folder_;
    std::string socketPath_;
    std::unique_ptr<DeviceEventSource> source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DeviceEvent> received_;
};

TEST_F(SocketSourceFixture, DeliversSentEventsAndDropsMalformedOnes) {
    ASSERT_TRUE(StartRecording());
    struct stat status {};
    ASSERT_EQ(stat(socketPath_.c_str(), &status), 0);
    // Masks the group and other bits: mode 0600 gives 0, while 0660 would give 060 and fail.
    EXPECT_EQ(status.st_mode & 077, 0u) << "others may not send events";

    const int raw = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath_.c_str());
    const char junk[] = "plugged\nsomething";
    // Leaves off the terminating NUL, so 17 bytes go out. The junk is sent ahead of the valid
    // events, so if it were delivered it would come first and break the exact comparison below.
    sendto(raw, junk, sizeof junk - 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(raw);

    const DeviceEvent arrival{DeviceAction::Arrival, {"usb#vid_5d2e&pid_ff02&mi_03#1"}};
    const DeviceEvent removal{DeviceAction::Removal, {"usb#vid_0001&pid_0002#2"}};
    ASSERT_TRUE(SendDeviceEvent(socketPath_, arrival));
    ASSERT_TRUE(SendDeviceEvent(socketPath_, removal));
    EXPECT_EQ(WaitFor(2), (std::vector<DeviceEvent>{arrival, removal}));

    source_->Stop();
    EXPECT_NE(access(socketPath_.c_str(), F_OK), 0);
    EXPECT_FALSE(SendDeviceEvent(socketPath_, arrival));
}

TEST_F(SocketSourceFixture, ReplacesAStaleSocketButNoOtherFile) {
    ASSERT_TRUE(StartRecording());
    source_->Stop();
    // A second source over the path of a crashed one still binds.
    const int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath_.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound Unix socket leaves its file behind, which is the state a crashed process
    // leaves. The earlier Stop had to free the path, or this bind would have failed.
    close(stale);
    ASSERT_TRUE(StartRecording());
    source_->Stop();

    const std::string plainFile = folder_ + "/plain";
    FILE* file = std::fopen(plainFile.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    auto other = MakeSocketDeviceEventSource(plainFile);
    EXPECT_FALSE(other->Start([](const DeviceEvent&) {}));
    // Refusing to start is not enough: the file must still exist afterwards.
    EXPECT_EQ(access(plainFile.c_str(), F_OK), 0);
    unlink(plainFile.c_str());
}

// The socket's folder is taken as it is named, never through a link at its end: a link there that
// leads elsewhere gets no socket made behind it.
TEST_F(SocketSourceFixture, MakesNoSocketBehindALinkedFolder) {
    const Testing::TempFolder elsewhere("vorn_notify_elsewhere");
    const std::string link = folder_ + "/link";
    ASSERT_EQ(symlink(elsewhere.Root().c_str(), link.c_str()), 0);

    auto linked = MakeSocketDeviceEventSource(link + "/events");
    EXPECT_FALSE(linked->Start([](const DeviceEvent&) {}));
    // Catches a source that reports failure but has already created its socket through the link.
    EXPECT_EQ(elsewhere.EntryCount(), 0u);
    unlink(link.c_str());
}

}  // namespace
}  // namespace Vorn
