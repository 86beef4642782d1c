/*
 * Runs a mosquitto broker as a child process on a loopback port, with a temporary folder holding
 * its configuration and log. Construction makes the folder, picks the port, writes the
 * configuration and then calls Start, which returns once a TCP connection to the port succeeds.
 * Start and Stop share pid_, which is above 0 while there is a child to signal and reap, and -1
 * once it is gone. Stop followed by Start brings the broker back on the same port, with its log
 * appended to.
 */
#include "vorn/speech_service/mosquitto_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vorn/test_support/ending_with_test.h"

extern char** environ;

namespace Vorn::Testing {
namespace {

constexpr const char* kBroker = "/usr/sbin/mosquitto";

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = Loopback(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

// Binding to port 0 makes the kernel choose an unused port, and getsockname then writes that
// choice over the 0 in address. The socket is closed before returning so that the broker can bind
// the number itself.
int MosquittoBroker::FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("no socket for a free port");
    }
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

MosquittoBroker::MosquittoBroker() {
    char pattern[] = "/tmp/vellix-broker-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make the broker's folder");
    }
    folder_ = pattern;
    port_ = FreePort();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Start launches the broker that reads it.
    std::ofstream(folder_ + "/mosquitto.conf") << "listener " << port_ << " 127.0.0.1\n"
                                               << "allow_anonymous true\n"
                                               << "persistence false\n"
                                               << "log_dest stderr\n";
    try {
        Start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder has to
        // be removed here.
        std::filesystem::remove_all(folder_);
        throw;
    }
}

MosquittoBroker::~MosquittoBroker() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string MosquittoBroker::Host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void MosquittoBroker::Start() {
    if (pid_ > 0) {
        return;
    }
    const std::string config = folder_ + "/mosquitto.conf";
    const std::string log = folder_ + "/mosquitto.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // It ends with the test, even when the test ends without ending it.
    const std::vector<std::string> args = Vorn::Testing::EndingWithTest({kBroker, "-c", config});
    // These pointers lead into args, which must stay alive and unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start mosquitto");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts(port_)) {
        int status = 0;
        // A child that ended early is reaped here, and pid_ is cleared so that a later Stop does
        // not signal a number the system may have given to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("mosquitto ended at start; see " + log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("mosquitto does not take connections");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void MosquittoBroker::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // waitpid gives 0 while the child still runs. After 10 seconds SIGKILL follows, and the
    // blocking waitpid then collects the child so that no zombie is left.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

}  // namespace Vorn::Testing
