#include "hive_earlier_place.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hive_file_guard.h"
#include "vorn/logger/logger.h"

namespace Vorn::Registry {
namespace {

// The hive's files that go along, in the order they move: the hive last.
struct Companion {
    const char* suffix;
    bool needed;  // must be believable for the hive to move at all
};
constexpr Companion kMovingOrder[] = {
    {"-journal", false}, {"-shm", false}, {"-wal", true}, {"", true}};

// Logs what kept an earlier hive where it is, once for each hive in a process: readers come back
// to it on every open until a writer makes the hive at its new place.
void ReportLeft(const std::string& earlierPath, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> hold(mutex);
    if (reported.insert(earlierPath).second) {
        const std::string text = "registry: the hive " + earlierPath + " stays where it is: " + why;
        QlogHappened(__FILE__, __LINE__, __func__, 2, text.c_str());
    }
}

// Why a file TrustedAsHiveFile refused cannot be believed.
std::string WhyNotBelieved(const std::string& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        return path + " is not a plain file";
    }
    if ((info.st_mode & 022) != 0) {
        return path + " can be written by other accounts";
    }
    return path + " belongs to account " + std::to_string(info.st_uid) +
           ", which the hive does not trust";
}

}  // namespace

bool MoveEarlierHive(const HiveFile& file) {
    struct stat info {};
    if (file.earlierPath.empty() || lstat(file.earlierPath.c_str(), &info) != 0) {
        return false;
    }
    std::vector<std::string> suffixes;
    for (const Companion& companion : kMovingOrder) {
        const std::string path = file.earlierPath + companion.suffix;
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (TrustedAsHiveFile(file, info)) {
            suffixes.push_back(companion.suffix);
        } else if (companion.needed) {
            ReportLeft(file.earlierPath, WhyNotBelieved(path, info));
            return false;
        }
    }
    MakeHiveFolder(file);
    bool moved = false;
    for (const std::string& suffix : suffixes) {
        const std::string from = file.earlierPath + suffix;
        const std::string to = file.path + suffix;
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            moved = suffix.empty();
        } else if (errno != ENOENT) {  // gone meanwhile: another process moved it
            ReportLeft(file.earlierPath,
                       "cannot move " + from + " to " + to + " (" + std::strerror(errno) + ")");
            return false;
        }
    }
    if (moved) {
        const std::string text =
            "registry: moved the hive " + file.earlierPath + " to " + file.path;
        QlogHappened(__FILE__, __LINE__, __func__, 1, text.c_str());
    }
    return true;
}

}  // namespace Vorn::Registry
