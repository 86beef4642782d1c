#include "start_command.h"

#include <unistd.h>

#include <sstream>

#include "vorn/system/helper_environment.h"

namespace Vorn {
namespace Processes {

namespace {

// util-linux's tool that sets the ids and groups and then executes the program itself, so that no
// code of ours runs between fork and exec.
constexpr const char* kSetPriv = "/usr/bin/setpriv";
// coreutils' env: "-i" starts from an empty environment, "-C" enters a folder, the NAME=value
// operands after "--" are the environment, and the first word without '=' is the program.
constexpr const char* kEnv = "/usr/bin/env";
constexpr const char* kShell = "/bin/sh";

// The shell waits for a line on descriptor 0 (the hold's pipe), then becomes the program with
// /dev/null in its place; the program and its arguments reach it as its own arguments, which no
// shell parses. When the service goes before it lets go, the program does not start.
std::vector<std::string> HeldCommand(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {
        kShell, "-c", "read -r go || exit 1; exec \"$@\" </dev/null", "vorn-held-start"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// env would take a program whose path holds '=' for one more variable and run its first argument
// instead: a shell, running as the user, becomes it.
std::vector<std::string> ShellExecuted(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {kShell, "-c", "exec \"$@\"", "vorn-start"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// An entry env sets as a variable: a name, then '='. Anything else it would run as the program.
bool IsVariable(const std::string& entry) {
    const std::size_t equals = entry.find('=');
    return equals != std::string::npos && equals > 0;
}

std::string JoinGroups(const std::vector<gid_t>& groups) {
    std::ostringstream text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        text << (i ? "," : "") << groups[i];
    }
    return text.str();
}

}  // namespace

StartCommand CommandFor(const SessionUser& user, const std::vector<std::string>& argv,
                        const std::string& folder, bool held) {
    std::vector<std::string> program = held ? HeldCommand(argv) : argv;
    if (geteuid() == user.uid && getegid() == user.gid) {
        return {program, user.environment, folder};
    }
    if (program.front().find('=') != std::string::npos) {
        program = ShellExecuted(program);
    }
    StartCommand command;
    command.argv = {
        kSetPriv,
        "--reuid=" + std::to_string(user.uid),
        "--regid=" + std::to_string(user.gid),
        user.groups.empty() ? std::string("--clear-groups") : "--groups=" + JoinGroups(user.groups),
        "--",
        kEnv,
        "-i"};
    if (!folder.empty()) {
        command.argv.insert(command.argv.end(), {"-C", folder});
    }
    command.argv.push_back("--");
    for (const std::string& entry : user.environment) {
        if (IsVariable(entry)) {
            command.argv.push_back(entry);
        }
    }
    command.argv.insert(command.argv.end(), program.begin(), program.end());
    command.environment = HelperEnvironment();
    return command;
}

}  // namespace Processes
}  // namespace Vorn
