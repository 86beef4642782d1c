/*
 * Runs a private pulseaudio with one null sink in a temporary folder, as the caller or as another
 * account, and questions it through pactl. The constructor makes the folder and calls Launch,
 * which spawns the server and waits until it serves; Restart launches again in the same folder.
 * Where the setup fails, problem_ says why and no server is left running. The queries go through
 * Pactl and report a failed command as an empty optional, as false or as -1.
 */
#include "vorn/audio_rig/pulse_audio_rig.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "vorn/test_support/ending_with_test.h"

extern char** environ;

namespace Vorn::Testing {

namespace {

constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The daemon says so once every module is loaded and it serves.
bool StartupComplete(const std::string& log) {
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        if (line.find("Daemon startup complete") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// pulseaudio as the account, its output in `log`; -1 when it cannot be started.
pid_t SpawnAs(uid_t uid, gid_t gid, const std::string& log, char* const* argv, char* const* envp) {
    // Opened with the caller's rights, then given to the account. Close-on-exec applies to this
    // descriptor only, so the copies made by dup2 stay open in the server.
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0 || fchown(output, uid, gid) != 0) {
        close(output);
        return -1;
    }
    const pid_t pid = fork();
    // Groups go first and the user id last: once that is given up, the process may no longer
    // change its groups. A failed step exits with 127, which Launch notices as a server that ended
    // at start.
    if (pid == 0) {
        // Only system calls from here on: the test program may have threads.
        if (dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0 ||
            setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0) {
            _exit(127);
        }
        execve(argv[0], argv, envp);
        _exit(127);
    }
    close(output);
    return pid;
}

}  // namespace

PulseAudioRig::PulseAudioRig() : PulseAudioRig(getuid(), getgid()) {}

PulseAudioRig::PulseAudioRig(uid_t uid, gid_t gid) : gid_(gid) {
    // uid_ stays empty for the caller's own account. That decides later how Spawn starts the
    // server and whether Pactl names a cookie.
    if (uid != getuid()) {
        uid_ = uid;
    }
    char pattern[] = "/tmp/vorn-pulse-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem_ = "cannot make the rig folder";
        return;
    }
    // Set as soon as the folder exists, so the destructor removes it whatever fails further down.
    folder_ = pattern;
    // mkdtemp opens the folder to its owner alone, so another account could not use it otherwise.
    if (uid_ && chown(pattern, uid, gid) != 0) {
        problem_ = "cannot give the rig folder to its account";
        return;
    }
    if (!Exists(kPulseAudio)) {
        problem_ = "pulseaudio is not installed";
        return;
    }
    address_ = "unix:" + folder_ + "/native";
    Launch();
}

bool PulseAudioRig::Launch() {
    const std::string socket = folder_ + "/native";
    // A new log for each server, so that the start of an earlier one is not taken for its own.
    const std::string log = folder_ + "/pulseaudio.log";
    unlink(log.c_str());
    pid_ = Spawn(socket, log);
    if (pid_ <= 0) {
        pid_ = -1;
        problem_ = "cannot start pulseaudio";
        return false;
    }
    // A safety net of 30 seconds for a loaded machine.
    for (int i = 0; i < 600 && !(Exists(socket) && StartupComplete(log)); ++i) {
        // waitpid has collected the child here, so pid_ is cleared: the number may pass to another
        // process, which Stop must not signal.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "pulseaudio ended at start; see " + log;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The loop ends on success or at the limit, so both signs are tested again to tell which.
    if (!Exists(socket) || !StartupComplete(log)) {
        problem_ = "pulseaudio did not come up";
        Stop();
        return false;
    }
    return true;
}

pid_t PulseAudioRig::Spawn(const std::string& socket, const std::string& log) const {
    // With -n the default script is skipped, so the two modules loaded here are the ones asked
    // for. Logging to stderr at level info fills the file that StartupComplete reads.
    std::vector<std::string> args = {kPulseAudio,
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "-n",
                                     "--disable-shm=yes",
                                     "--log-target=stderr",
                                     "--log-level=info",
                                     "--load=module-null-sink sink_name=vorn_test",
                                     "--load=module-native-protocol-unix socket=" + socket};
    // Its own home and runtime folders: nothing of the system's or the caller's setup is read.
    std::vector<std::string> environment = {"HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_,
                                            "XDG_CONFIG_HOME=" + folder_ + "/config",
                                            "PATH=/usr/bin:/bin"};
    // These hold bare pointers into args and environment, which must therefore stay unchanged
    // until the server is spawned.
    std::vector<char*> argv, envp;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // It ends with the test, even when the test ends without ending it.
    std::vector<std::string> texts;
    argv = Vorn::Testing::EndingWithTest(argv.data(), texts);
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    if (uid_) {
        // posix_spawn cannot switch to another account's ids, so SpawnAs forks by itself.
        return SpawnAs(*uid_, gid_, log, argv.data(), envp.data());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: stdout opens the log, then stderr becomes a
    // copy of it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The server ends before its folder is removed, so it cannot write there meanwhile.
PulseAudioRig::~PulseAudioRig() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// Waits without a limit until the server is gone and collected, trying again when a signal breaks
// the wait. With pid_ at -1 a second call does nothing.
void PulseAudioRig::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

// Keeps the folder, so clients find the new server at the same address. The old socket file must
// go before Launch, which takes its presence as one of two signs that the server is up.
bool PulseAudioRig::Restart() {
    Stop();
    if (folder_.empty() || !Exists(kPulseAudio)) {
        return false;
    }
    // The old server's socket file goes, as at the end of a session; the new one binds its own.
    unlink((folder_ + "/native").c_str());
    return Launch();
}

// The arguments reach the shell unquoted, so several words become several arguments. An empty
// string is a success without output; nullopt means no server, no pipe or a failed command.
std::optional<std::string> PulseAudioRig::Pactl(const std::string& arguments) const {
    if (!Running()) {
        return std::nullopt;
    }
    // A server of another account lets this program in with its cookie.
    const std::string cookie = uid_ ? "PULSE_COOKIE='" + Cookie() + "' " : "";
    const std::string command =
        cookie + "pactl -s '" + address_ + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        output += line;
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

std::optional<std::vector<unsigned>> PulseAudioRig::PlaybackStreamIds() const {
    const auto listed = Pactl("list short sink-inputs");
    if (!listed) {
        return std::nullopt;
    }
    std::vector<unsigned> ids;
    for (std::size_t at = 0; at < listed->size();) {
        // A line that starts with 7 and a tab gives 7, since strtoul stops at the tab. After the
        // last newline `at` equals the size, so no extra id is added.
        ids.push_back(static_cast<unsigned>(std::strtoul(listed->c_str() + at, nullptr, 10)));
        const std::size_t end = listed->find('\n', at);
        at = end == std::string::npos ? listed->size() : end + 1;
    }
    return ids;
}

// The whole text must match, newline included; anything else gives nullopt.
std::optional<bool> PulseAudioRig::OutputMuted() const {
    const auto said = Pactl("get-sink-mute vorn_test");
    if (said == std::optional<std::string>("Mute: yes\n")) {
        return true;
    }
    if (said == std::optional<std::string>("Mute: no\n")) {
        return false;
    }
    return std::nullopt;
}

std::optional<int> PulseAudioRig::OutputVolume() const {
    // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ...": the first percentage.
    const auto text = Pactl("get-sink-volume vorn_test");
    // In the sample above, the first % follows 50 and the nearest slash before it precedes the
    // blanks, so atoi skips those and reads 50. Without text, percent is npos and the text is not
    // touched.
    const std::size_t percent = text ? text->find('%') : std::string::npos;
    const std::size_t slash =
        percent == std::string::npos ? std::string::npos : text->rfind('/', percent);
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    return std::atoi(text->c_str() + slash + 1);
}

bool PulseAudioRig::SetOutputVolume(int percent) const {
    return Pactl("set-sink-volume vorn_test " + std::to_string(percent) + "%").has_value();
}

// Returns -1 for a failed query, to keep it apart from 0 for a server without streams.
int PulseAudioRig::PlaybackStreams() const {
    const auto ids = PlaybackStreamIds();
    return ids ? static_cast<int>(ids->size()) : -1;
}

}  // namespace Vorn::Testing
