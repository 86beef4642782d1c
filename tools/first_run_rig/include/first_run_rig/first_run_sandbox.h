#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/test_support/temp_folder.h"

namespace vellix::testing {

// What the tests and the benchmark of a newcomer's first run stand on: a stand-in for the
// repository's root (a copy of scripts/, the tree's build folder linked in as build/ and its other
// folders as they are), a private full-HD X display, and folders of their own for all the programs
// keep (registry, data and log folders, named events, the runtime folder), so that the scripts and
// guides run as written against what the build made, without touching the machine's own folders.
// For the tests the copy's build step only records the targets it is asked for and builds nothing.
class FirstRunSandbox {
public:
    enum class BuildStep { Recorded, Real };

    explicit FirstRunSandbox(BuildStep buildStep = BuildStep::Recorded);
    ~FirstRunSandbox();
    FirstRunSandbox(const FirstRunSandbox&) = delete;
    FirstRunSandbox& operator=(const FirstRunSandbox&) = delete;

    // Why there is no private X display (Xvfb missing, say); empty when there is one.
    const std::string& DisplayProblem() const { return xvfb_.Problem(); }
    // Empty when the stand-in repository and the folders were made; otherwise what failed.
    const std::string& Problem() const { return problem_; }
    // The stand-in repository root, the folder a newcomer's terminal is in.
    std::string Root() const { return folder_.Path("repository"); }
    const std::string& Display() const { return xvfb_.Display(); }
    // The path of an entry of the sandbox's own folder.
    std::string Path(const std::string& relative) const { return folder_.Path(relative); }

    // The arguments of each call of the recorded build step, oldest first.
    std::vector<std::string> BuildCalls() const;
    // A setting of VellixService's configuration file in its data folder. By default the speech
    // service's hosts are a closed loopback port and the backlight folder is the sandbox's.
    void SetServiceSetting(const std::string& section, const std::string& name,
                           const std::string& value);
    // A value of the service's discovery record, as a local program reads it; empty while there
    // is none.
    std::string ServiceRecord(const std::string& name) const;
    std::string ServiceLogFolder() const;
    // The text of all the service's log files.
    std::string ServiceLog() const;

    // A program (a shell, a script) started as from a terminal of the sandbox: in its root, with
    // the display and the private folders in its environment, and `environment` set over them;
    // in a process group of its own when asked, as a command typed in a terminal.
    std::unique_ptr<DesktopRig::RigProcess> Start(
        const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
        DesktopRig::RigProcess::Group group = DesktopRig::RigProcess::Group::Tests);
    // The processes still running (zombies aside) that a program started in the sandbox started,
    // or their children: every process with the sandbox's folders in its environment.
    std::vector<pid_t> Leftovers() const;
    // Ends whatever the programs started in the sandbox left running; the destructor does too.
    void EndLeftovers() const;

private:
    std::vector<std::string> Environment() const;
    void WriteServiceSettings() const;

    Vorn::Testing::TempFolder folder_{"vellix-first-run"};
    DesktopRig::XvfbServer xvfb_{"1920x1080x24"};
    std::map<std::string, std::string> serviceSettings_;
    std::string problem_;
};

}  // namespace vellix::testing
