/*
 * Runs the Python server as a child process and talks to it over two pipes: a command goes to its
 * standard input as one line of JSON, and one line comes back from its standard output. The
 * constructor spawns the child and reads the ports it announces; after that Route, Release,
 * Requests and ClearRequests go through Command. A reply belongs to a command only by its order,
 * so calls must not overlap. Shutdown ends the child and removes the folder, for the destructor
 * and for a failed start alike.
 */
#include "vorn/update_server/update_server_rig.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "vorn/test_support/ending_with_test.h"

extern char** environ;

namespace Vorn::Testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string MakeFolder() {
    char pattern[] = "/tmp/vellix-update-rig-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot make the update rig's folder");
    return pattern;
}

// A pipe may take only part of the text, so the loop goes on from where the last write stopped.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw std::runtime_error("the update rig does not take commands");
        done += static_cast<std::size_t>(wrote);
    }
}

// An optional setting gets a key only when it is set, so a stallAfterBytes of 0 is still sent as 0
// and differs from none.
nlohmann::json AnswerJson(const std::string& path, const RigAnswer& answer) {
    nlohmann::json json{{"cmd", "route"},
                        {"path", path},
                        {"status", answer.status},
                        {"body", answer.body},
                        {"headers", answer.headers},
                        {"delay_ms", answer.delayMs}};
    if (answer.garbageBytes)
        json["garbage_bytes"] = *answer.garbageBytes;
    if (!answer.file.empty())
        json["file"] = answer.file;
    if (answer.stallAfterBytes)
        json["stall_after_bytes"] = *answer.stallAfterBytes;
    if (answer.holdAfterBytes)
        json["hold_after_bytes"] = *answer.holdAfterBytes;
    if (answer.announcedLength)
        json["announced_length"] = *answer.announcedLength;
    if (answer.endless)
        json["endless"] = true;
    return json;
}

}  // namespace

UpdateServerRig::UpdateServerRig() : folder_(MakeFolder()) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies that adddup2 makes
    // as its standard input and output do not have the flag. If the child held the write end of
    // its own input, closing toRig_ would never give it an end of file.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    const std::string script = VORN_UPDATE_SERVER_SCRIPT;
    // It ends with the test, even when the test ends without ending it.
    const std::vector<std::string> args = Vorn::Testing::EndingWithTest({kPython, script, folder_});
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        // argv points into the strings of args, which must stay unchanged until posix_spawn
        // returns.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of fromChild[1] still open, read would wait forever instead of
    // reporting the end when the child dies.
    close(toChild[0]);
    close(fromChild[1]);
    toRig_ = toChild[1];
    fromRig_ = fromChild[0];
    if (error != 0) {
        // After a failed spawn pid_ has no dependable value; -1 keeps Shutdown from waiting for or
        // killing some process.
        pid_ = -1;
        Shutdown();
        throw std::runtime_error("cannot start the update rig");
    }
    // No destructor runs for a constructor that throws, so the child and the folder are cleared up
    // here.
    try {
        ReadPorts();
    } catch (...) {
        Shutdown();
        throw;
    }
}

// Sends nothing and waits for the child's first line. From "ready http=8080 https=8443" ports_
// gets 8080 for "http" and 8443 for "https".
void UpdateServerRig::ReadPorts() {
    std::istringstream ready(Command(""));
    std::string word;
    ready >> word;
    if (word != "ready")
        throw std::runtime_error("the update rig did not come up");
    while (ready >> word) {
        const auto equals = word.find('=');
        ports_[word.substr(0, equals)] = std::stoi(word.substr(equals + 1));
    }
}

UpdateServerRig::~UpdateServerRig() {
    Shutdown();
}

// The input is closed first, as that asks the child to end. It then has 10 seconds, checked every
// 20 ms, before SIGKILL, and waitpid collects it so that no zombie stays. The members go back to
// -1, so a second call skips these steps.
void UpdateServerRig::Shutdown() {
    if (toRig_ >= 0)
        close(toRig_);  // the rig ends when its input closes
    toRig_ = -1;
    if (pid_ > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }
    if (fromRig_ >= 0)
        close(fromRig_);
    fromRig_ = -1;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Returns the next line without its newline; bytes read beyond it stay in pending_ for the next
// call. An empty `line` sends nothing and only waits. There is no time limit: it blocks until a
// whole line is there or the child closes its output, which throws.
std::string UpdateServerRig::Command(const std::string& line) {
    if (!line.empty())
        WriteAll(toRig_, line + "\n");
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string reply = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return reply;
        }
        char buffer[65536];
        const ssize_t got = read(fromRig_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("the update rig ended");
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

int UpdateServerRig::PortOf(const std::string& kind) const {
    return ports_.at(kind);
}

std::string UpdateServerRig::HttpUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(PortOf("http")) + path;
}

std::string UpdateServerRig::HttpsUrl(const std::string& path) const {
    return "https://" + HttpsHost() + path;
}

std::string UpdateServerRig::UntrustedUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(PortOf("untrusted")) + path;
}

std::string UpdateServerRig::WrongNameUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(PortOf("wrongname")) + path;
}

std::string UpdateServerRig::HttpsHost() const {
    return "127.0.0.1:" + std::to_string(PortOf("https"));
}

void UpdateServerRig::Route(const std::string& path, const RigAnswer& answer) {
    // dump escapes newlines within strings, so a body of several lines is still one command line.
    // It throws on a string that is not valid UTF-8.
    if (Command(AnswerJson(path, answer).dump()) != "ok")
        throw std::runtime_error("the update rig refused a route");
}

void UpdateServerRig::Release(const std::string& path) {
    if (Command(nlohmann::json{{"cmd", "release"}, {"path", path}}.dump()) != "ok")
        throw std::runtime_error("the update rig has no route " + path + " to release");
}

std::vector<RigRequest> UpdateServerRig::Requests() {
    const auto list = nlohmann::json::parse(Command(R"({"cmd": "requests"})"));
    std::vector<RigRequest> requests;
    for (const auto& entry : list) {
        RigRequest request;
        request.method = entry.at("method").get<std::string>();
        request.path = entry.at("path").get<std::string>();
        request.query = entry.at("query").get<std::string>();
        request.headers = entry.at("headers").get<std::map<std::string, std::string>>();
        request.body = entry.at("body").get<std::string>();
        request.port = entry.at("port").get<std::string>();
        requests.push_back(std::move(request));
    }
    return requests;
}

void UpdateServerRig::ClearRequests() {
    Command(R"({"cmd": "clear"})");
}

std::string SentBody(const RigRequest& request) {
    std::string bytes;
    const std::string& text = request.body;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Codes from 0x80 to 0xFF take two bytes in UTF-8, which are joined again here: a sent
        // 0xE9 stands in the body as C3 A9, and (0x03 << 6) | 0x29 gives 0xE9. ASCII goes through
        // the other branch unchanged.
        if (lead >= 0xC0 && i + 1 < text.size()) {
            const auto tail = static_cast<unsigned char>(text[++i]);
            bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) | (tail & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(lead));
        }
    }
    return bytes;
}

}  // namespace Vorn::Testing
