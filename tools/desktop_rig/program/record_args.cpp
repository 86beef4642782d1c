// A stand-in for the programs that the service starts (plug-ins, opened documents): it writes what
// it was started with into the file that VORN_RECORD_FILE names (through a temporary file, so the
// file appears whole), one item a line:
//   uid=<real uid>  gid=<real gid>  groups=<g1,g2,...>  cwd=<working folder>
//   env HOME=...  env USER=...  env DISPLAY=...  env PATH=...  env VORN_RECORD_MARK=...
//   env LD_PRELOAD=...  env LD_LIBRARY_PATH=...  env LD_AUDIT=...  env GCONV_PATH=...
//     (empty when it lacks one), then env NAME=value for each other variable it has
//   arg=<each argument after the program's name, verbatim>
//   fds=<its open descriptors as it started, ascending: 0,1,2>
//   signals blocked=<SigBlk> ignored=<SigIgn> (the kernel's masks, in hexadecimal)
// With VORN_RECORD_STAY=1 it then stays until it is ended.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The descriptors this program holds, read before it opens any of its own (the folder's listing
// itself left out).
std::string OpenDescriptors() {
    std::set<int> open;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(folder)) {
                open.insert(std::atoi(entry->d_name));
            }
        }
        closedir(folder);
    }
    std::string text;
    for (int fd : open) {
        text += (text.empty() ? "" : ",") + std::to_string(fd);
    }
    return text;
}

// The kernel's masks of the signals this program blocks and ignores, as /proc/self/status has
// them.
std::string SignalMasks() {
    std::ifstream status("/proc/self/status");
    std::string blocked, ignored;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:\t", 0) == 0) {
            blocked = line.substr(8);
        } else if (line.rfind("SigIgn:\t", 0) == 0) {
            ignored = line.substr(8);
        }
    }
    return "blocked=" + blocked + " ignored=" + ignored;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string descriptors = OpenDescriptors();
    const char* file = std::getenv("VORN_RECORD_FILE");
    if (!file) {
        return 2;
    }
    const std::string temporary = std::string(file) + ".part";
    {
        std::ofstream out(temporary);
        out << "uid=" << getuid() << "\ngid=" << getgid() << "\ngroups=";
        std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
        const int count = getgroups(static_cast<int>(groups.size()), groups.data());
        for (int i = 0; i < count; ++i) {
            out << (i ? "," : "") << groups[static_cast<std::size_t>(i)];
        }
        char cwd[4096] = {};
        out << "\ncwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
        const std::set<std::string> always = {"HOME",
                                              "USER",
                                              "DISPLAY",
                                              "PATH",
                                              "VORN_RECORD_MARK",
                                              "LD_PRELOAD",
                                              "LD_LIBRARY_PATH",
                                              "LD_AUDIT",
                                              "GCONV_PATH"};
        for (const std::string& name : always) {
            const char* value = std::getenv(name.c_str());
            out << "env " << name << "=" << (value ? value : "") << "\n";
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (always.count(text.substr(0, text.find('='))) == 0) {
                out << "env " << text << "\n";
            }
        }
        for (int i = 1; i < argc; ++i) {
            out << "arg=" << argv[i] << "\n";
        }
        out << "fds=" << descriptors << "\n";
        out << "signals " << SignalMasks() << "\n";
    }
    if (std::rename(temporary.c_str(), file) != 0) {
        return 1;
    }
    const char* stay = std::getenv("VORN_RECORD_STAY");
    while (stay && std::string(stay) == "1") {
        pause();
    }
    return 0;
}
