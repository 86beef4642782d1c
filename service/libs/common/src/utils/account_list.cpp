/*
 * Judges from the text of a name service switch file whether walking the machine's own account
 * files could miss accounts. CurrentAccountList takes the path under the mutex, reads that file
 * and gives its text to AccountListOf, which tests it line by line. One passwd or group line with
 * a source outside kLocalSources is enough for MayBeIncomplete. A path set through
 * SetNameServiceSwitchFile is shared by the whole process and counts from the next call on.
 */
#include "libs/common/utils/account_list.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>

#include "vorn/process/plain_file.h"

namespace libs::common::utils {

namespace {

constexpr const char* kMachinesSwitch = "/etc/nsswitch.conf";
constexpr std::size_t kMostSwitchBytes = 64 * 1024;

// Sources that read the machine's own account files, which a walk reads to the end.
constexpr const char* kLocalSources[] = {"files", "systemd", "altfiles", "db", "extrausers"};

std::mutex switchFileMutex;
std::string switchFile;  // empty: the machine's

std::string Lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsLocalSource(const std::string& source) {
    return std::find(std::begin(kLocalSources), std::end(kLocalSources), Lowered(source)) !=
           std::end(kLocalSources);
}

// The line without its comment, with every action ("[NOTFOUND=return]") as a blank.
std::string SourcesPart(const std::string& line) {
    std::string sources = line.substr(0, line.find('#'));
    // The blank keeps neighbours apart: "files[NOTFOUND=return]ldap" becomes "files ldap", not one
    // unknown word.
    for (std::size_t open = sources.find('['); open != std::string::npos;
         open = sources.find('[', open)) {
        const std::size_t close = sources.find(']', open);
        // A bracket that is never closed swallows the rest of the line.
        const std::size_t end = close == std::string::npos ? sources.size() : close + 1;
        sources.replace(open, end - open, " ");
    }
    return sources;
}

// Whether the line is the passwd or group database's ("passwd: files ldap") and names a source
// that is not local.
bool NamesOtherSource(const std::string& line) {
    const std::string sources = SourcesPart(line);
    const std::size_t colon = sources.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::istringstream name(sources.substr(0, colon));
    std::string database;
    std::string extra;
    // Exactly one word must stand before the colon, so ": files" and "passwd x: files" are both
    // passed over.
    if (!(name >> database) || (name >> extra)) {
        return false;
    }
    database = Lowered(database);
    if (database != "passwd" && database != "group") {
        return false;
    }
    std::istringstream words(sources.substr(colon + 1));
    for (std::string source; words >> source;) {
        if (!IsLocalSource(source)) {
            return true;
        }
    }
    return false;
}

}  // namespace

AccountList AccountListOf(const std::string& nameServiceSwitch) {
    std::istringstream lines(nameServiceSwitch);
    for (std::string line; std::getline(lines, line);) {
        if (NamesOtherSource(line)) {
            return AccountList::MayBeIncomplete;
        }
    }
    return AccountList::Complete;
}

AccountList CurrentAccountList() {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(switchFileMutex);
        // Copied under the lock, so that the file is read without holding it.
        path = switchFile.empty() ? kMachinesSwitch : switchFile;
    }
    std::string text;
    switch (Vorn::Processes::ReadPlainFile(path, kMostSwitchBytes, text,
                                           Vorn::Processes::FinalLink::Follow)) {
        case Vorn::Processes::PlainFileRead::Read:
            return AccountListOf(text);
        // With no switch file there is no line that could name another source; a file that exists
        // but cannot be used leaves the question open.
        case Vorn::Processes::PlainFileRead::Missing:
            return AccountList::Complete;
        case Vorn::Processes::PlainFileRead::Unusable:
            break;
    }
    return AccountList::MayBeIncomplete;
}

void SetNameServiceSwitchFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(switchFileMutex);
    switchFile = path;
}

}  // namespace libs::common::utils
