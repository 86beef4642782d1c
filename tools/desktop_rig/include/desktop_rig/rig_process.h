#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DesktopRig {

// A helper program of a test: its standard input is a pipe the test writes lines to, its standard
// output (and, when asked, its standard error) is collected line by line, and it is ended (TERM,
// then KILL) and reaped when the object goes.
class RigProcess {
public:
    enum class Collect { Output, OutputAndErrors };
    // The process group the program runs in: the test's, or one it leads, as a command typed in a
    // terminal does.
    enum class Group { Tests, Own };

    // argv[0] is the program's path; `environment` entries ("NAME=value") are set over the test's
    // own variables of those names.
    RigProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               Collect collect = Collect::Output, Group group = Group::Tests);
    ~RigProcess();

    RigProcess(const RigProcess&) = delete;
    RigProcess& operator=(const RigProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits up to `limit` for the program's end, and then for the rest of its output: its exit
    // status, 128 + the number of the signal that ended it, or -1 while it still runs.
    int WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Sends the signal and waits as WaitForExit does, 30 s at most; then kills the program.
    int Signal(int signal);
    // The same for the program's process group (Group::Own), as a terminal's Ctrl+C reaches the
    // whole foreground job.
    int SignalGroup(int signal);
    void WriteLine(const std::string& line);
    // The first line from the start on (taken lines included) that matches, waiting up to
    // `limit`; empty when none came.
    std::string WaitForLine(const std::function<bool(const std::string&)>& matches,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The first line starting with `prefix` that has not been taken yet; each line is taken once.
    std::string TakeLine(const std::string& prefix,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<std::string> Lines();

private:
    void ReadOutput(int fd);
    int AwaitSignalled();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
    std::vector<bool> taken_;
    bool outputEnded_ = false;
};

// A private X server (Xvfb on a display number it picks itself, -displayfd) for one test.
class XvfbServer {
public:
    // `screen` is Xvfb's screen as WIDTHxHEIGHTxDEPTH; `options` go to Xvfb after its own ("-auth"
    // with an authority file, say, for a server that lets in only those who bring its cookie).
    explicit XvfbServer(const std::string& screen = "640x480x24",
                        const std::vector<std::string>& options = {});
    ~XvfbServer();

    // False (with the reason in Problem) when Xvfb is missing or did not come up.
    bool Running() const { return !display_.empty(); }
    const std::string& Problem() const { return problem_; }
    // ":N"
    const std::string& Display() const { return display_; }
    // Ends the server now, as when a desktop session ends.
    void Stop();
    // Halts the server where it stands (SIGSTOP), as a server that hangs: its connections stay
    // and are not answered. Resume lets it go on.
    void Pause();
    void Resume();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string problem_;
};

// The path of a rig program built beside the tests.
std::string RigProgram(const std::string& name);

}  // namespace DesktopRig
