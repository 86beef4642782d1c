#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "button/function_application.h"
#include "button/session_programs.h"
#include "desktop_rig/rig_process.h"
#include "vorn/process/session_user.h"
#include "vorn/system/environment.h"
#include "vorn/test_support/acl_entries.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

namespace fs = std::filesystem;

// Programs start for this test's own account, with its environment and a record file; `path`,
// when given, is the user's PATH.
std::shared_ptr<libs::button::SessionPrograms> ProgramsForThisUser(const fs::path& record,
                                                                   const std::string& path = {}) {
    return std::make_shared<libs::button::SessionPrograms>([record, path] {
        std::vector<std::string> environment;
        for (const std::string& variable : Vorn::Environment::StartingEnvironment()) {
            if (path.empty() || variable.rfind("PATH=", 0) != 0) {
                environment.push_back(variable);
            }
        }
        environment.push_back("VORN_RECORD_FILE=" + record.string());
        if (!path.empty()) {
            environment.push_back("PATH=" + path);
        }
        return Vorn::Processes::DescribeUser(getuid(), environment);
    });
}

bool WaitForFile(const fs::path& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
}

const std::vector<std::string> kNotFound{"当前路径下无法找到设置的应用，请重新配置"};

// Programs start for the account `uid`, with exactly the environment given.
std::shared_ptr<libs::button::SessionPrograms> ProgramsFor(uid_t uid,
                                                           std::vector<std::string> environment) {
    return std::make_shared<libs::button::SessionPrograms>(
        [uid, environment] { return Vorn::Processes::DescribeUser(uid, environment); });
}

// The application key's function, with what it tells the user.
struct ToldApplication {
    explicit ToldApplication(std::shared_ptr<libs::button::SessionPrograms> programs)
        : function(std::move(programs)) {
        function.toastCallback = [this](std::string_view text) { told.emplace_back(text); };
    }
    libs::button::FunctionApplication function;
    std::vector<std::string> told;
};

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct ApplicationFixture : ::testing::Test {
    ApplicationFixture()
        : folder(fs::temp_directory_path() / ("vellix_app_" + std::to_string(getpid()))) {
        fs::create_directories(folder);
        function.toastCallback = [this](std::string_view text) { toasts.emplace_back(text); };
    }
    ~ApplicationFixture() override { fs::remove_all(folder); }

    fs::path folder;
    libs::button::FunctionApplication function{ProgramsForThisUser(folder / "record")};
    std::vector<std::string> toasts;
};

TEST_F(ApplicationFixture, StartsTheConfiguredProgramOnTheDesktop) {
    EXPECT_TRUE(function.StartProcess(DesktopRig::RigProgram("vorn_record_args")));
    EXPECT_TRUE(WaitForFile(folder / "record"));
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(function.IsActive());
}

// A path that names nothing (or nothing at all) is told to the user and starts nothing.
TEST_F(ApplicationFixture, AMissingPathIsToldToTheUser) {
    for (const std::string& path : {(folder / "gone.exe").string(), std::string()}) {
        EXPECT_FALSE(function.StartProcess(path)) << path;
    }
    EXPECT_EQ(toasts, (std::vector<std::string>(2, "当前路径下无法找到设置的应用，请重新配置")));
    EXPECT_FALSE(fs::exists(folder / "record"));
}

// A launcher picked as the key's program starts its application as the desktop does: the Exec
// line with its field codes, the program found on the user's PATH, in the launcher's Path, in the
// user's terminal emulator when it asks for one; a launcher that cannot start is told.
TEST_F(ApplicationFixture, ALauncherStartsItsApplicationAsTheDesktopDoes) {
    const fs::path bin = folder / "bin", work = folder / "work";
    fs::create_directories(bin);
    fs::create_directories(work);
    fs::create_symlink(DesktopRig::RigProgram("vorn_record_args"), bin / "recorder");
    const std::string launcher = (folder / "recorder.desktop").string();
    const std::string program = (bin / "recorder").string();
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Recorder\nIcon=rec\n";
    struct Case {
        const char* name;
        std::string lines;
        bool withTerminal;
        std::vector<std::string> expected;  // what the record holds; nothing when refused
    };
    const Case cases[] = {
        {"field codes",
         "Exec=recorder --title %c %U %i --from=%k \"100%\"\nPath=" + work.string(),
         false,
         {"cwd=" + work.string(), "arg=--title", "arg=Recorder", "arg=--icon", "arg=rec",
          "arg=--from=" + launcher, "arg=100%"}},
        {"in a terminal", "Exec=recorder %f\nTerminal=true", true, {"arg=-e", "arg=" + program}},
        {"no terminal emulator", "Exec=recorder\nTerminal=true", false, {}},
        {"TryExec not installed", "Exec=recorder\nTryExec=/nonexistent/recorder", false, {}},
        {"Path no folder", "Exec=recorder\nPath=" + (folder / "missing").string(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "x-terminal-emulator");
        if (c.withTerminal) {
            fs::create_symlink(DesktopRig::RigProgram("vorn_record_args"),
                               bin / "x-terminal-emulator");
        }
        std::ofstream(launcher) << entry << c.lines << "\n";
        const fs::path record = folder / (std::string(c.name) + ".record");
        ToldApplication application(ProgramsForThisUser(record, bin.string()));

        EXPECT_EQ(application.function.StartProcess(launcher), !c.expected.empty());
        if (c.expected.empty()) {
            EXPECT_EQ(application.told, kNotFound);
            continue;
        }
        ASSERT_TRUE(WaitForFile(record));
        const auto lines = Vorn::Testing::ReadLines(record.string());
        for (const std::string& line : c.expected) {
            EXPECT_TRUE(Holds(lines, line)) << line;
        }
        EXPECT_TRUE(Holds(lines, "uid=" + std::to_string(getuid())));
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("arg=", 0) == 0; }),
                  std::count_if(c.expected.begin(), c.expected.end(), [](const std::string& line) {
                      return line.rfind("arg=", 0) == 0;
                  }));
    }
    // Nothing was started for the refused launchers.
    for (const char* refused :
         {"no terminal emulator", "TryExec not installed", "Path no folder"}) {
        EXPECT_FALSE(fs::exists(folder / (std::string(refused) + ".record"))) << refused;
    }
}

// A launcher of a link, chosen as the key's program, opens its URL with the user's program for it
// as the user, the URL passed on whole; one without a URL, or with one the opener would take for
// an option, is told.
TEST_F(ApplicationFixture, ALinkLauncherOpensItsUrlAsTheUser) {
    if (access("/usr/bin/xdg-open", X_OK) != 0) {
        GTEST_SKIP() << "xdg-open is not installed (package xdg-utils)";
    }
    const std::string launcher = (folder / "site.desktop").string();
    const std::string url = "https://example.invalid/a b?c=1;d$(touch /tmp/vorn_pwned)";
    struct Case {
        const char* name;
        std::string lines;
        bool opens;
    } const cases[] = {
        {"a link", "URL=" + url, true},
        {"a link without a URL", "", false},
        {"a URL taken for an option", "URL=--manual", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(launcher) << "[Desktop Entry]\nType=Link\nName=Site\n" << c.lines << "\n";
        const fs::path record = folder / (std::string(c.name) + ".record");
        // Outside a desktop environment xdg-open hands URLs to the user's BROWSER.
        ToldApplication application(
            ProgramsFor(getuid(), {"VORN_RECORD_FILE=" + record.string(),
                                   "BROWSER=" + DesktopRig::RigProgram("vorn_record_args")}));

        EXPECT_EQ(application.function.StartProcess(launcher), c.opens);
        if (!c.opens) {
            EXPECT_EQ(application.told, kNotFound);
            continue;
        }
        ASSERT_TRUE(WaitForFile(record));
        const auto lines = Vorn::Testing::ReadLines(record.string());
        EXPECT_TRUE(Holds(lines, "arg=" + url));
        EXPECT_TRUE(Holds(lines, "uid=" + std::to_string(getuid())));
    }
    EXPECT_FALSE(fs::exists("/tmp/vorn_pwned"));
}

enum class Kind { Folder, Program, Launcher };
// Whose an entry is: the desktop's last user, its next one (with the next user's private group),
// root, or root with a group of the fixture's.
enum class Owner { LastUser, NextUser, Root, RootStaff, RootShared, RootLastUsersGroup };

// A file or folder of the tree the owners test lays out, below a folder of root's.
struct OwnedEntry {
    const char* path;
    Kind kind;
    Owner owner;
    mode_t mode;
    const char* exec = "next/bin/app";  // what a launcher starts
};

const OwnedEntry kOwnedEntries[] = {
    {"last", Kind::Folder, Owner::LastUser, 0755},
    {"last/bin", Kind::Folder, Owner::LastUser, 0755},
    {"last/bin/evil", Kind::Program, Owner::LastUser, 0755},
    {"last/given", Kind::Folder, Owner::LastUser, 0755},
    {"last/given/tool", Kind::Program, Owner::NextUser, 0755},
    {"last/evil.desktop", Kind::Launcher, Owner::LastUser, 0644},
    {"shared", Kind::Folder, Owner::RootShared, 0775},
    {"shared/tool", Kind::Program, Owner::Root, 0755},
    {"primary", Kind::Folder, Owner::RootLastUsersGroup, 0775},
    {"primary/tool", Kind::Program, Owner::Root, 0755},
    {"sticky", Kind::Folder, Owner::Root, 01777},
    {"sticky/tool", Kind::Program, Owner::NextUser, 0755},
    {"local", Kind::Folder, Owner::RootStaff, 02775},
    {"local/bin", Kind::Folder, Owner::RootStaff, 02775},
    {"local/bin/tool", Kind::Program, Owner::RootStaff, 0755},
    {"next", Kind::Folder, Owner::NextUser, 0755},
    {"next/bin", Kind::Folder, Owner::NextUser, 0755},
    {"next/bin/app", Kind::Program, Owner::NextUser, 0755},
    {"next/bin/open", Kind::Program, Owner::NextUser, 0777},
    {"next/app.desktop", Kind::Launcher, Owner::NextUser, 0664},
    {"next/shared.desktop", Kind::Launcher, Owner::NextUser, 0644, "shared/tool"},
    {"next/.local", Kind::Folder, Owner::NextUser, 0775},
    {"next/.local/bin", Kind::Folder, Owner::NextUser, 0775},
    {"next/.local/bin/app", Kind::Program, Owner::NextUser, 0775},
    {"next/Downloads", Kind::Folder, Owner::NextUser, 0775},
    {"next/Downloads/Tool.AppImage", Kind::Program, Owner::NextUser, 0775},
    {"next/open", Kind::Folder, Owner::NextUser, 0777},
    {"next/open/tool", Kind::Program, Owner::NextUser, 0755},
};

// Two throwaway accounts, the desktop's last user and its next one, three groups (the next
// user's private group, a "staff" of nobody, a group the last user is in) and a tree of
// programs, launchers and folders of theirs and root's (kOwnedEntries, and the next user's link
// next/bin/link to the last user's program); skipped where accounts cannot be made.
class ApplicationOfTheDesktopsUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "accounts of their own need root";
        }
        ASSERT_EQ(chmod(root_.Root().c_str(), 0755), 0);
        std::string whyNot;
        last_ = Vorn::Testing::ThrowawayAccount::Create(whyNot, root_.Path("last"));
        next_ = Vorn::Testing::ThrowawayAccount::Create(whyNot, root_.Path("next"));
        if (!last_ || !next_) {
            GTEST_SKIP() << "no throwaway accounts: " << whyNot;
        }
        own_ = Vorn::Testing::ThrowawayGroup::Create(whyNot, {next_->Name()});
        staff_ = Vorn::Testing::ThrowawayGroup::Create(whyNot);
        shared_ = Vorn::Testing::ThrowawayGroup::Create(whyNot, {last_->Name()});
        if (!own_ || !staff_ || !shared_) {
            GTEST_SKIP() << "no throwaway groups: " << whyNot;
        }
        for (const OwnedEntry& entry : kOwnedEntries) {
            ASSERT_NO_FATAL_FAILURE(LayOut(entry));
        }
        root_.Link(root_.Path("last/bin/evil"), "next/bin/link");
        ASSERT_EQ(lchown(root_.Path("next/bin/link").c_str(), next_->Uid(), own_->Gid()), 0);
    }

    std::pair<uid_t, gid_t> OwnerOf(Owner owner) const {
        switch (owner) {
            case Owner::LastUser:
                return {last_->Uid(), last_->Gid()};
            case Owner::NextUser:
                return {next_->Uid(), own_->Gid()};
            case Owner::RootStaff:
                return {0, staff_->Gid()};
            case Owner::RootShared:
                return {0, shared_->Gid()};
            case Owner::RootLastUsersGroup:
                // The last user's primary group, which is other accounts' own too ("nogroup").
                return {0, last_->Gid()};
            case Owner::Root:
                break;
        }
        return {0, 0};
    }

    void LayOut(const OwnedEntry& entry) {
        if (entry.kind == Kind::Folder) {
            root_.MakeFolders(entry.path);
        } else if (entry.kind == Kind::Program) {
            fs::copy_file(DesktopRig::RigProgram("vorn_record_args"), root_.Path(entry.path));
        } else {
            root_.Write(entry.path, "[Desktop Entry]\nType=Application\nName=App\nExec=" +
                                        root_.Path(entry.exec) + "\n");
        }
        const auto [uid, gid] = OwnerOf(entry.owner);
        ASSERT_EQ(chown(root_.Path(entry.path).c_str(), uid, gid), 0) << entry.path;
        ASSERT_EQ(chmod(root_.Path(entry.path).c_str(), entry.mode), 0) << entry.path;
    }

    // The path route keeps the entry and a press starts it for the next user, or neither: the
    // press then tells the user it is not there, and nothing runs. Its record is
    // next/<path with '_' for '/'>.rec.
    void ExpectStartsOnlyIf(const std::string& path, bool runs) {
        std::string name = path;
        std::replace(name.begin(), name.end(), '/', '_');
        const fs::path record = root_.Path("next/" + name + ".rec");
        ToldApplication application(
            ProgramsFor(next_->Uid(), {"VORN_RECORD_FILE=" + record.string()}));

        EXPECT_EQ(application.function.RefusePath(root_.Path(path)).empty(), runs) << "configured";
        EXPECT_EQ(application.function.StartProcess(root_.Path(path)), runs) << "pressed";
        if (!runs) {
            EXPECT_EQ(application.told, kNotFound);
            return;
        }
        ASSERT_TRUE(WaitForFile(record));
        EXPECT_TRUE(Holds(Vorn::Testing::ReadLines(record.string()),
                          "uid=" + std::to_string(next_->Uid())));
    }

    // The records the started programs left in the next user's home, by name.
    std::vector<std::string> Records() const {
        std::vector<std::string> records;
        for (const auto& entry : fs::directory_iterator(root_.Path("next"))) {
            if (entry.path().extension() == ".rec") {
                records.push_back(entry.path().filename().string());
            }
        }
        std::sort(records.begin(), records.end());
        return records;
    }

    Vorn::Testing::TempFolder root_{"app-owners"};
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> last_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> next_;
    std::unique_ptr<Vorn::Testing::ThrowawayGroup> own_;
    std::unique_ptr<Vorn::Testing::ThrowawayGroup> staff_;
    std::unique_ptr<Vorn::Testing::ThrowawayGroup> shared_;
};

// The key's program is the machine's setting, whoever chose it; it starts for the desktop's user
// only where no account other than root and that user could change it, a link on its way or a
// folder it lies in; a group's write right counts only where the group holds another account (as
// its primary group or a listed member). Otherwise the click answers as for a program that is
// not there, and nothing runs, and the path route refuses it as it refuses a missing one. The
// last user's program does not run for the next one; the next one's own does, as that user,
// from folders of Debian's user private groups and umask 002 too, and from a "staff" folder of
// root's that nobody is in.
TEST_F(ApplicationOfTheDesktopsUser, StartsOnlyWhereNoOtherAccountCouldChangeIt) {
    const struct {
        const char* path;
        bool runs;
    } cases[] = {
        {"last/bin/evil", false},      // the last user's program
        {"last/given/tool", false},    // the user's program in another account's folder
        {"last/evil.desktop", false},  // another account's launcher of the user's program
        {"next/bin/link", false},      // the user's link to another account's program
        {"shared/tool", false},     // root's program in a folder another account's group may write
        {"primary/tool", false},    // in a folder of a group that is other accounts' own
        {"next/bin/open", false},   // the user's program that others may write
        {"next/open/tool", false},  // the user's program in a folder others may write
        {"next/shared.desktop", false},  // the user's launcher of a program others could change
        {"sticky/tool", true},           // the user's program in a sticky folder of root's
        {"next/bin/app", true},          // the user's own program
        {"next/app.desktop", true},      // the user's own launcher
        {"next/.local/bin/app", true},   // umask 002 in the user's private group
        {"next/Downloads/Tool.AppImage", true},
        {"local/bin/tool", true},  // root's program in a "staff" folder of nobody's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectStartsOnlyIf(c.path, c.runs);
    }
    // Nothing ran for the refused ones: the next user's home holds only the others' records.
    EXPECT_EQ(Records(),
              (std::vector<std::string>{"local_bin_tool.rec", "next_.local_bin_app.rec",
                                        "next_Downloads_Tool.AppImage.rec", "next_app.desktop.rec",
                                        "next_bin_app.rec", "sticky_tool.rec"}));
}

// An access-control list counts as the mode does: root's program that the list lets the last user
// write, or that lies in a folder the list lets the last user write, is neither kept by the path
// route nor started by a press, though the mode shows the group's bits alone ("rwxrwxr-x+"). The
// list's entry for the desktop's user itself lets nobody else in.
TEST_F(ApplicationOfTheDesktopsUser, AProgramAnAccessControlListLetsAnotherAccountWriteIsRefused) {
    if (const std::string whyNot = Vorn::Testing::WhyNoAcls(root_.Root()); !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const OwnedEntry entries[] = {
        {"acl-program", Kind::Folder, Owner::Root, 0755},
        {"acl-program/tool", Kind::Program, Owner::Root, 0755},
        {"acl-folder", Kind::Folder, Owner::Root, 0755},
        {"acl-folder/bin", Kind::Folder, Owner::Root, 0755},
        {"acl-folder/bin/tool", Kind::Program, Owner::Root, 0755},
        {"acl-own", Kind::Folder, Owner::Root, 0755},
        {"acl-own/tool", Kind::Program, Owner::Root, 0755},
    };
    for (const OwnedEntry& entry : entries) {
        ASSERT_NO_FATAL_FAILURE(LayOut(entry));
    }
    const struct {
        const char* listed;  // what the list's entry is given to
        const char* program;
        bool lastUsers;  // the entry is the last user's, else the next user's own
    } cases[] = {
        {"acl-program/tool", "acl-program/tool", true},
        {"acl-folder/bin", "acl-folder/bin/tool", true},
        {"acl-own/tool", "acl-own/tool", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string& name = c.lastUsers ? last_->Name() : next_->Name();
        ASSERT_EQ(Vorn::Testing::AddAclEntries(root_.Path(c.listed), "u:" + name + ":rwx"), "");
        ExpectStartsOnlyIf(c.program, !c.lastUsers);
    }
    EXPECT_EQ(Records(), (std::vector<std::string>{"acl-own_tool.rec"}));
}

}  // namespace
