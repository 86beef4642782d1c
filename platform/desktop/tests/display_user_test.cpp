// Every socket of a session user's display is connected with that user's ids: the path of a local
// display is checked with the user's rights, and the server sees the user's uid, never root's.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/desktop/abortable_x_connection.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/system/win_handle.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using namespace std::chrono_literals;
using Vorn::Desktop::AbortableXConnection;

constexpr const char* kSocketFolder = "/tmp/.X11-unix";

// A local display's socket, under the abstract name or as a file of mode 0600 (root's alone), that
// notes the uid of every client that connects (SO_PEERCRED) and hangs up on it.
class PeerRecordingDisplay {
public:
    explicit PeerRecordingDisplay(bool abstract) {
        mkdir(kSocketFolder, 01777);
        for (int number = 64100; number < 64200 && display_.empty(); ++number) {
            const std::string path = std::string(kSocketFolder) + "/X" + std::to_string(number);
            if (access(path.c_str(), F_OK) == 0) {
                continue;  // another display's file
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(), path.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
            Vorn::WinHandle listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
                continue;
            }
            if (!abstract) {
                file_ = path;
                chmod(path.c_str(), 0600);
            }
            if (listen(listener.Get(), 16) == 0) {
                listener_ = std::move(listener);
                display_ = ":" + std::to_string(number);
            }
        }
        if (!display_.empty()) {
            thread_ = std::thread([this] { Record(); });
        }
    }
    ~PeerRecordingDisplay() {
        if (thread_.joinable()) {
            shutdown(listener_.Get(), SHUT_RDWR);
            thread_.join();
        }
        if (!file_.empty()) {
            unlink(file_.c_str());
        }
    }
    const std::string& Display() const { return display_; }
    std::vector<uid_t> Peers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return peers_;
    }

private:
    void Record() {
        for (;;) {
            Vorn::WinHandle client(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.Get() < 0) {
                return;
            }
            ucred peer{};
            socklen_t size = sizeof peer;
            if (getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                peers_.push_back(peer.uid);
            }
        }
    }

    Vorn::WinHandle listener_;
    std::string display_;
    std::string file_;
    std::mutex mutex_;
    std::vector<uid_t> peers_;
    std::thread thread_;
};

class DisplayUser : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
    }
    // Both kinds of connection to the user's display, as the desktop layer makes them.
    void ConnectBothWays(const std::string& display) {
        Vorn::Desktop::XConnection::Open({display, "", account_->Uid()});
        AbortableXConnection connection({display, "", account_->Uid()});
        connection.Open(std::chrono::steady_clock::now() + 5s);
    }
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
};

// A socket only root may reach, where the user's display name leads, gets no connection; one that
// anybody may reach sees the user's uid on every connection (the greeting's, XOpenDisplay's if it
// came to it, and the xcb connection's).
TEST_F(DisplayUser, ItsSocketsAreConnectedWithTheUsersIds) {
    for (const bool abstract : {false, true}) {
        SCOPED_TRACE(abstract ? "an abstract socket" : "a file socket only root may reach");
        PeerRecordingDisplay display(abstract);
        ASSERT_FALSE(display.Display().empty());
        ConnectBothWays(display.Display());
        const std::vector<uid_t> peers = display.Peers();
        if (abstract) {
            EXPECT_EQ(peers, std::vector<uid_t>(2, account_->Uid()));
        } else {
            EXPECT_TRUE(peers.empty());
        }
    }
}

// The user's own display, which lets in those who bring its cookie, is still reached: with the
// cookie of the user's authority file.
TEST_F(DisplayUser, TheUsersDisplayIsReachedWithTheUsersCookie) {
    Vorn::Testing::TempFolder folder("vorn-display-user");
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    const std::string cookie = "00112233445566778899aabbccddeeff";
    const std::string serverFile = folder.Path("server");
    ASSERT_EQ(std::system(("xauth -q -f " + serverFile + " add :0 . " + cookie).c_str()), 0);
    DesktopRig::XvfbServer server("640x480x24", {"-auth", serverFile});
    if (!server.Running()) {
        GTEST_SKIP() << "no private X server: " << server.Problem();
    }
    const std::string users = folder.Path("users");
    ASSERT_EQ(
        std::system(("xauth -q -f " + users + " add " + server.Display() + " . " + cookie).c_str()),
        0);
    ASSERT_EQ(chown(users.c_str(), account_->Uid(), account_->Gid()), 0);
    EXPECT_NE(Vorn::Desktop::XConnection::Open({server.Display(), users, account_->Uid()}),
              nullptr);
    AbortableXConnection connection({server.Display(), users, account_->Uid()});
    EXPECT_EQ(connection.Open(std::chrono::steady_clock::now() + 10s),
              AbortableXConnection::Outcome::Open);
}

}  // namespace
