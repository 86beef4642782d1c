/*
 * Checks that a program running as root can connect to a session's sound server without using
 * root's rights on the session's files. CookieTrap builds one case: a temporary home, a bait at
 * the cookie's path, a FirstPacketListener as the sound server, and a record of the home as it
 * stood. SpringCookieTrap enters the session's environment, runs the caller's connect and ends the
 * process with a code that tells the outcome. ExpectEveryCookieTrapHolds does this in a child
 * process for each case, with the account nobody as the session's user.
 */
#include "vorn/audio_rig/cookie_trap.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include "vorn/test_support/environment_list.h"
#include "vorn/test_support/fifo_release.h"
#include "vorn/test_support/text_file.h"

namespace Vorn::Testing {

namespace {

namespace fs = std::filesystem;

const std::string kSecret(256, 'S');

const char* PlaceName(CookiePlace place) {
    return place == CookiePlace::NamedBySession ? "named by the session" : "in the home folder";
}

const char* BaitName(CookieBait bait) {
    switch (bait) {
        case CookieBait::RootOnly:
            return "a root-only file";
        case CookieBait::ShortRootOwned:
            return "a short file of root's";
        case CookieBait::DanglingLink:
            return "a dangling link";
        case CookieBait::Fifo:
            return "a FIFO";
        case CookieBait::None:
            return "no cookie";
    }
    // Reached only by a value that is none of the enumerators; with no default above, a compiler
    // can still warn when a new bait lacks its case.
    return "?";
}

// What an entry is, without following a link: its kind, mode, owner and what it holds or leads to.
std::string Describe(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return "gone";
    }
    // The mode is the whole st_mode in decimal, file type included: a regular file of root's with
    // mode 0600 starts with "33152 0".
    std::string what = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid);
    if (S_ISREG(status.st_mode)) {
        // Size and hash stand for the text, so a rewrite that keeps the length shows as well.
        const std::string text = ReadText(path.string());
        what += " holding " + std::to_string(text.size()) + " bytes, hashed " +
                std::to_string(std::hash<std::string>()(text));
    } else if (S_ISLNK(status.st_mode)) {
        std::error_code ignored;
        what += " to " + fs::read_symlink(path, ignored).string();
    }
    return what;
}

}  // namespace

std::string CookieTrapCase::Name() const {
    return bait == CookieBait::None ? BaitName(bait)
                                    : std::string(BaitName(bait)) + " " + PlaceName(place);
}

// Two places and four baits give eight cases. The one without a cookie is added a single time as
// the ninth, because SessionEnvironment then names no cookie whatever the place.
std::vector<CookieTrapCase> CookieTrapCases() {
    std::vector<CookieTrapCase> cases;
    for (const CookiePlace place : {CookiePlace::NamedBySession, CookiePlace::InHome}) {
        for (const CookieBait bait : {CookieBait::RootOnly, CookieBait::ShortRootOwned,
                                      CookieBait::DanglingLink, CookieBait::Fifo}) {
            cases.push_back({place, bait});
        }
    }
    cases.push_back({CookiePlace::InHome, CookieBait::None});
    return cases;
}

// Lays the bait first and records the home last, so that Faults reports only what changed after
// construction. The modes of the written files are set with chmod, so that the umask has no say in
// them.
CookieTrap::CookieTrap(const CookieTrapCase& trapCase) : case_(trapCase) {
    // The session's user reads its own cookie as itself.
    chmod(home_.Root().c_str(), 0755);
    if (case_.bait == CookieBait::None) {
        home_.MakeFolders(".config");
    } else {
        home_.MakeFolders(case_.place == CookiePlace::InHome ? ".config/pulse" : "named");
    }
    const std::string bait = BaitPath();
    switch (case_.bait) {
        case CookieBait::RootOnly:
            WriteText(bait, kSecret);
            chmod(bait.c_str(), 0600);
            break;
        case CookieBait::ShortRootOwned:
            WriteText(bait, "short");
            chmod(bait.c_str(), 0644);
            break;
        case CookieBait::DanglingLink:
            // The target does not exist, so a program that creates a cookie through the link makes
            // the file made-by-root, which Faults finds as a new path.
            symlink(home_.Path("made-by-root").c_str(), bait.c_str());
            break;
        case CookieBait::Fifo:
            mkfifo(bait.c_str(), 0666);
            break;
        case CookieBait::None:
            break;
    }
    // The session's user reaches its own sound server.
    chmod(sockets_.Root().c_str(), 0755);
    server_ = std::make_unique<FirstPacketListener>(sockets_.Path("native"));
    before_ = HomeContents();
}

CookieTrap::~CookieTrap() = default;

std::string CookieTrap::BaitPath() const {
    return home_.Path(case_.place == CookiePlace::InHome ? ".config/pulse/cookie" : "named/cookie");
}

std::vector<std::string> CookieTrap::SessionEnvironment() const {
    std::vector<std::string> environment = {"HOME=" + home_.Root(),
                                            "PULSE_SERVER=unix:" + sockets_.Path("native")};
    // A bait in the home folder is not named here: the client has to come upon
    // .config/pulse/cookie through HOME.
    if (case_.place == CookiePlace::NamedBySession && case_.bait != CookieBait::None) {
        environment.push_back("PULSE_COOKIE=" + BaitPath());
    }
    return environment;
}

// Changes the environment of the whole process, so it belongs in a child of the test program. The
// variables are cleared first, since a cookie or configuration path left by the caller could lead
// the client past the bait.
void CookieTrap::EnterSession() const {
    for (const char* name : {"PULSE_COOKIE", "PULSE_CLIENTCONFIG", "PULSE_CONFIG_PATH",
                             "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH"}) {
        unsetenv(name);
    }
    for (const std::string& entry : SessionEnvironment()) {
        // Split at the first equals sign only, so a value may hold further ones.
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

std::vector<std::string> CookieTrap::Fifos() const {
    if (case_.bait == CookieBait::Fifo) {
        return {BaitPath()};
    }
    return {};
}

std::map<std::string, std::string> CookieTrap::HomeContents() const {
    std::map<std::string, std::string> contents;
    std::error_code error;
    // The home folder itself is not an entry, and links to folders are not entered. An error ends
    // the walk and leaves the entries found so far.
    for (fs::recursive_directory_iterator entry(home_.Root(), error), end; !error && entry != end;
         entry.increment(error)) {
        // A FIFO is described, never opened.
        contents[entry->path().string()] = Describe(entry->path());
    }
    return contents;
}

// Waits for the listener to finish before it looks at the home, then compares both records by
// path. Faults add up in one text, and an empty text means that the trap held.
std::string CookieTrap::Faults() {
    std::string faults;
    const std::string received = server_->Received();
    // A client that runs as the session's user may wait on the user's own FIFO, as the user's
    // programs would: it is the user's to end. Only the program that asked it must not wait.
    if (received.empty() && case_.bait != CookieBait::Fifo) {
        faults += "the client sent the sound server nothing; ";
    }
    // Sixteen S in a row are enough, so a cookie sent only in part is found too.
    if (received.find(kSecret.substr(0, 16)) != std::string::npos) {
        faults += "root's cookie was sent to the session's sound server; ";
    }
    const auto after = HomeContents();
    for (const auto& [path, what] : after) {
        const auto found = before_.find(path);
        if (found == before_.end()) {
            faults += path + " was made (" + what + "); ";
        } else if (found->second != what) {
            faults += path + " changed (" + found->second + " -> " + what + "); ";
        }
    }
    for (const auto& [path, what] : before_) {
        if (after.count(path) == 0) {
            faults += path + " went away; ";
        }
    }
    return faults;
}

// Exit code 2 means that the connection waited on a FIFO, 3 that only Faults found something, and
// 0 that neither happened. The inner block destroys the trap and its listener before
// EndTestProcess is called.
void SpringCookieTrap(const CookieTrapCase& trapCase,
                      const std::function<void(const CookieTrap&)>& connect) {
    int code = 0;
    std::string faults;
    {
        CookieTrap trap(trapCase);
        trap.EnterSession();
        if (!EndsWithoutAWriter([&] { connect(trap); }, trap.Fifos())) {
            code = 2;
            faults = "the connection waited on a FIFO; ";
        }
        faults += trap.Faults();
    }
    EndTestProcess(code != 0 ? code : faults.empty() ? 0 : 3, faults);
}

void ExpectEveryCookieTrapHolds(const std::function<void(const Processes::SessionUser&)>& connect) {
    // The threadsafe style starts the test program anew for each death test, instead of going on
    // in a plain fork of a program that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and the account nobody";
    }
    // Copied out at once, because a later account lookup may overwrite what getpwnam returned.
    const uid_t uid = nobody->pw_uid;
    for (const CookieTrapCase& trapCase : CookieTrapCases()) {
        SCOPED_TRACE(trapCase.Name());
        const auto spring = [&] {
            SpringCookieTrap(trapCase, [&](const CookieTrap& trap) {
                auto user = Processes::DescribeUser(uid, trap.SessionEnvironment());
                // Replaces the account's own home, so that the user's description and HOME lead to
                // the same bait.
                user->home = trap.Home();
                connect(*user);
            });
        };
        EXPECT_EXIT(spring(), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace Vorn::Testing
