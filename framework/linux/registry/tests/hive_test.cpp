#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <utility>

#include "temp_registry.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/registry_error.h"
#include "vorn/test_support/as_account.h"

namespace Vorn::Registry {
namespace {

using Vorn::Testing::AsAccount;

constexpr uid_t kOtherUser = 65534;         // nobody
constexpr uid_t kPlanter = kOtherUser - 1;  // an account that plants files for kOtherUser

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ErrorKind KindOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RegistryError& error) {
        return error.Kind();
    }
    ADD_FAILURE() << "no RegistryError";
    return ErrorKind::Failed;
}

bool AsOtherUser(const std::function<bool()>& action) {
    return AsAccount(kOtherUser, action);
}

// Makes a folder, with the mode and owner given.
void MakeFolder(const std::string& folder, mode_t mode, uid_t owner) {
    ASSERT_EQ(mkdir(folder.c_str(), mode), 0) << folder;
    ASSERT_EQ(chmod(folder.c_str(), mode), 0) << folder;
    ASSERT_EQ(chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0) << folder;
}

// The names created in a folder while `action` runs.
std::set<std::string> NamesCreatedIn(const std::string& folder,
                                     const std::function<void()>& action) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    action();
    std::set<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while ((length = read(watch, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0) {
                names.insert(event->name);
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    return names;
}

using HiveTest = TempRegistryTest;

TEST_F(HiveTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
    hive->CreateKey({"Software", "Vorn", "Rpc", "VellixService"}, true);
    hive->SetValue({"software", "vorn", "rpc", "vellixservice"}, "Port", MakeDwordValue(8443));
    hive->SetValue({"SOFTWARE", "VORN", "RPC", "VELLIXSERVICE"}, "PORT", MakeDwordValue(9000));

    auto reader = Hive::Open(MachineHiveFile(), Access::Read);
    EXPECT_TRUE(reader->KeyExists({"SOFTWARE", "vorn", "RPC"}));
    EXPECT_EQ(reader->SubKeys({"software", "VORN", "rpc"}),
              std::vector<std::string>{"VellixService"});
    const auto values = reader->Values({"Software", "Vorn", "Rpc", "VellixService"});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Port");
    EXPECT_EQ(ReadDword(values[0].value), 9000u);
}

TEST_F(HiveTest, OddNamesAndLongValuesAreKeptExactly) {
    auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
    const KeyPath key = {"Soft'ware", "100% _sure_;--", "\"quoted\" [x]", "中文 Ключ",
                         "{4D36E972}"};
    hive->CreateKey(key, true);
    const Value longText = MakeStringValue(kTypeSz, std::string(300000, 'x'));
    const Value bytes{kTypeBinary, std::vector<std::uint8_t>(1 << 20, 0xA5)};
    const Value empty{kTypeBinary, {}};
    hive->SetValue(key, "", longText);
    hive->SetValue(key, "name with\ttab/slash*?", bytes);
    hive->SetValue(key, "%TEMP%", empty);

    auto reader = Hive::Open(MachineHiveFile(), Access::Read);
    EXPECT_EQ(reader->GetValue(key, "")->data, longText.data);
    EXPECT_EQ(reader->GetValue(key, "NAME WITH\tTAB/SLASH*?")->data, bytes.data);
    const auto stored = reader->GetValue(key, "%temp%");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, kTypeBinary);
    EXPECT_TRUE(stored->data.empty());
    EXPECT_FALSE(reader->GetValue(key, "missing").has_value());
    EXPECT_EQ(KindOf([&] { reader->GetValue({"No", "Such"}, "x"); }), ErrorKind::NotFound);
}

TEST_F(HiveTest, MissingHiveReadsAsEmptyAndReadersCannotWrite) {
    auto reader = Hive::Open(MachineHiveFile(), Access::Read);
    EXPECT_TRUE(reader->KeyExists({}));
    EXPECT_FALSE(reader->KeyExists({"Software"}));
    EXPECT_TRUE(reader->SubKeys({}).empty());
    EXPECT_EQ(KindOf([&] { reader->CreateKey({"Software"}, true); }), ErrorKind::AccessDenied);

    Hive::Open(MachineHiveFile(), Access::ReadWrite)->CreateKey({"Software"}, true);
    auto second = Hive::Open(MachineHiveFile(), Access::Read);
    EXPECT_EQ(KindOf([&] { second->SetValue({"Software"}, "a", MakeDwordValue(1)); }),
              ErrorKind::AccessDenied);
}

TEST_F(HiveTest, ANewHiveAppearsWholeAndStartsInTheLog) {
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    struct Case {
        const char* what;
        bool otherAccount;
    };
    for (const Case& made : {Case{"by its own account", false}, Case{"by another account", true}}) {
        if (made.otherAccount && geteuid() != 0) {
            continue;  // needs root to act for another account
        }
        const HiveFile hive = made.otherAccount ? UserHiveFile(kOtherUser) : MachineHiveFile();
        const std::string folder = hive.path.substr(0, hive.path.rfind('/'));
        if (made.otherAccount) {  // the account's own folder, as root makes it for the account
            MakeFolder(Folder() + "/users", 0755, 0);
            MakeFolder(folder, 0700, kOtherUser);
        }
        const auto created = NamesCreatedIn(folder, [&] {
            const auto write = [&] {
                Hive::Open(hive, Access::ReadWrite)->SetValue({}, "v", MakeDwordValue(3));
                return true;
            };
            ASSERT_TRUE(made.otherAccount ? AsOtherUser(write) : write()) << made.what;
        });
        const std::string name = hive.path.substr(folder.size() + 1);
        // The hive's name appears with the whole hive behind it, already in write-ahead log
        // mode: no rollback journal is ever made on the way.
        EXPECT_EQ(created, (std::set<std::string>{name, name + "-wal", name + "-shm"}))
            << made.what;
        const std::string header = ReadFile(hive.path).substr(0, 20);
        ASSERT_EQ(header.size(), 20u) << made.what;
        EXPECT_EQ(header[18], 2) << made.what;
        EXPECT_EQ(header[19], 2) << made.what;
        EXPECT_EQ(ReadDword(*Hive::Open(hive, Access::Read)->GetValue({}, "v")), 3u) << made.what;
    }
}

TEST_F(HiveTest, DeletingAKeyRemovesEverythingBelowIt) {
    auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
    hive->CreateKey({"A", "B", "C"}, true);
    hive->SetValue({"A", "B", "C"}, "v", MakeDwordValue(1));
    hive->SetValue({"A"}, "keep", MakeDwordValue(2));
    EXPECT_TRUE(hive->DeleteKey({"a", "b"}));
    EXPECT_FALSE(hive->DeleteKey({"a", "b"}));
    EXPECT_FALSE(hive->KeyExists({"A", "B", "C"}));
    hive->CreateKey({"A", "B", "C"}, true);
    EXPECT_FALSE(hive->GetValue({"A", "B", "C"}, "v").has_value());
    EXPECT_TRUE(hive->DeleteValue({"A"}, "KEEP"));
    EXPECT_FALSE(hive->DeleteValue({"A"}, "keep"));
}

TEST_F(HiveTest, DamagedOrForeignFilesAreReportedAndLeftAlone) {
    const HiveFile file = MachineHiveFile();
    const std::string garbage =
        "this is not a database, just some bytes" + std::string(5000, '\x7f');
    std::ofstream(file.path, std::ios::binary) << garbage;
    for (auto access : {Access::Read, Access::ReadWrite}) {
        EXPECT_EQ(KindOf([&] { Hive::Open(file, access)->KeyExists({"Software"}); }),
                  ErrorKind::Corrupt);
    }
    EXPECT_EQ(ReadFile(file.path), garbage);

    // A real database that is not a hive is refused too, and keeps its tables.
    ASSERT_EQ(unlink(file.path.c_str()), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = ReadFile(file.path);
    EXPECT_EQ(KindOf([&] { Hive::Open(file, Access::ReadWrite); }), ErrorKind::Corrupt);
    EXPECT_EQ(ReadFile(file.path), before);

    // Nor is the log of one in WAL mode written into it, or removed, when the refused connection
    // closes: what lies there may be another account's, reached without its rights.
    ASSERT_EQ(unlink(file.path.c_str()), 0);
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    const std::string walBefore = ReadFile(file.path);
    const std::string logBefore = ReadFile(file.path + "-wal");
    ASSERT_FALSE(logBefore.empty());
    for (auto access : {Access::Read, Access::ReadWrite}) {
        EXPECT_EQ(KindOf([&] { Hive::Open(file, access); }), ErrorKind::Corrupt);
        EXPECT_TRUE(ReadFile(file.path) == walBefore) << "the log was written into the database";
        EXPECT_TRUE(ReadFile(file.path + "-wal") == logBefore) << "the log was taken up";
    }
}

TEST_F(HiveTest, HivesWritableByOthersOrOwnedByStrangersAreNotBelieved) {
    const HiveFile machine = MachineHiveFile();
    Hive::Open(machine, Access::ReadWrite)->CreateKey({"Software"}, true);
    struct stat info {};
    ASSERT_EQ(stat(machine.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_EQ(chmod(machine.path.c_str(), 0664), 0);
    EXPECT_EQ(KindOf([&] { Hive::Open(machine, Access::Read); }), ErrorKind::AccessDenied);
    ASSERT_EQ(chmod(machine.path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
    EXPECT_EQ(KindOf([&] { Hive::Open(machine, Access::Read); }), ErrorKind::AccessDenied);
    ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
    // A symbolic link in place of the hive is refused as well.
    ASSERT_EQ(rename(machine.path.c_str(), (Folder() + "/real.db").c_str()), 0);
    ASSERT_EQ(symlink((Folder() + "/real.db").c_str(), machine.path.c_str()), 0);
    EXPECT_EQ(KindOf([&] { Hive::Open(machine, Access::Read); }), ErrorKind::AccessDenied);
}

TEST_F(HiveTest, TheLogAndJournalBesideAHiveAreBelievedOnlyAsTheHiveItself) {
    const HiveFile machine = MachineHiveFile();
    Hive::Open(machine, Access::ReadWrite)->SetValue({}, "v", MakeDwordValue(1));
    for (const std::string suffix : {"-wal", "-shm", "-journal"}) {
        const std::string companion = machine.path + suffix;
        const std::string kept = Folder() + "/kept" + suffix;
        const bool existed = rename(companion.c_str(), kept.c_str()) == 0;
        std::ofstream(companion) << "";
        ASSERT_EQ(chmod(companion.c_str(), 0664), 0);
        EXPECT_EQ(KindOf([&] { Hive::Open(machine, Access::Read); }), ErrorKind::AccessDenied)
            << suffix << " writable by its group";
        ASSERT_EQ(unlink(companion.c_str()), 0);
        ASSERT_EQ(symlink(kept.c_str(), companion.c_str()), 0);
        EXPECT_EQ(KindOf([&] { Hive::Open(machine, Access::ReadWrite); }), ErrorKind::AccessDenied)
            << suffix << " as a symbolic link";
        ASSERT_EQ(unlink(companion.c_str()), 0);
        if (existed) {
            ASSERT_EQ(rename(kept.c_str(), companion.c_str()), 0);
        }
    }
    EXPECT_EQ(ReadDword(*Hive::Open(machine, Access::Read)->GetValue({}, "v")), 1u);
}

// Empties the registry folder and gives it to `owner`, readable by all.
void ResetRegistryFolder(const std::string& registry, uid_t owner) {
    for (const auto& entry : std::filesystem::directory_iterator(registry)) {
        std::filesystem::remove_all(entry.path());
    }
    ASSERT_EQ(chown(registry.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(registry.c_str(), 0755), 0);
}

// Makes an empty file, or a folder, that others may write at `path`; true when it could.
bool Plant(const std::string& path, bool folder) {
    if (folder) {
        return mkdir(path.c_str(), 0777) == 0;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0 && close(fd) == 0;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// Another account may not plant files where a user's hive lives or comes to live, before the
// user's first use or beside a hive in use: the user's reads and writes go on. The registry folder
// belongs to root, who makes the user's folder acting for the user (as the service does), or to
// the user, who makes everything itself (a developer's own run).
TEST_F(HiveTest, NoOtherAccountCanPlantFilesWhereAUsersHiveLives) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for other accounts";
    }
    struct Case {
        const char* what;
        std::string path;
        bool folder;
        bool beforeFirstUse;
    };
    const HiveFile user = UserHiveFile(kOtherUser);
    const std::vector<Case> cases = {
        {"a journal beside the hive", user.path + "-journal", false, false},
        {"a journal", user.path + "-journal", false, true},
        {"a log", user.path + "-wal", false, true},
        {"a log index", user.path + "-shm", false, true},
        {"a hive", user.path, false, true},
        {"the user's folder", FolderOf(user.path), true, true},
    };
    for (const bool registryOfUser : {false, true}) {
        for (const Case& planted : cases) {
            if (registryOfUser && planted.beforeFirstUse) {
                continue;  // nothing but the user's own folder is there before its first use
            }
            const std::string what = std::string(planted.what) +
                                     (planted.beforeFirstUse ? " before first use" : "") +
                                     (registryOfUser ? " in the user's registry folder" : "");
            ResetRegistryFolder(Folder(), registryOfUser ? kOtherUser : 0);
            const auto firstUse = [&] {
                const auto write = [] {
                    Hive::Open(UserHiveFile(kOtherUser), Access::ReadWrite)
                        ->SetValue({}, "kept", MakeDwordValue(1));
                    return true;
                };
                EXPECT_TRUE(registryOfUser ? AsOtherUser(write) : write()) << what;
            };
            if (!registryOfUser) {  // root's own hive is there already, beside the user's place
                Hive::Open(UserHiveFile(0), Access::ReadWrite)
                    ->SetValue({}, "v", MakeDwordValue(0));
            }
            if (!planted.beforeFirstUse) {
                firstUse();
            }
            EXPECT_FALSE(AsAccount(kPlanter, [&] { return Plant(planted.path, planted.folder); }))
                << what;
            if (planted.beforeFirstUse) {
                firstUse();
            }
            EXPECT_TRUE(AsOtherUser([] {
                auto hive = Hive::Open(UserHiveFile(kOtherUser), Access::ReadWrite);
                hive->SetValue({}, "v", MakeDwordValue(5));
                const auto kept =
                    Hive::Open(UserHiveFile(kOtherUser), Access::Read)->GetValue({}, "kept");
                return kept && ReadDword(*kept) == 1u && ReadDword(*hive->GetValue({}, "v")) == 5u;
            })) << what;
        }
    }
}

// The folder of every account's folder must be written by root, or the account whose run made
// it, alone: anyone else who may write it could make a user's folder (or a FIFO in its place)
// first and stop that user's settings for good. Such a folder is refused for every hive in it,
// to root acting for the user and to the user alike, with a message that names it and says what
// to do; nothing is made in it.
TEST_F(HiveTest, AFolderOfAccountsFoldersThatOthersMayWriteIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for other accounts";
    }
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        std::string says;
    };
    const std::string users = Folder() + "/users";
    const std::vector<Case> cases = {
        {"sticky and open to all", 01777, 0, "chmod go-w " + users},
        {"open to its group", 0775, 0, "chmod go-w " + users},
        {"another account's", 0755, kPlanter, "account " + std::to_string(kPlanter)},
    };
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    for (const Case& c : cases) {
        std::filesystem::remove_all(users);
        MakeFolder(users, c.mode, c.owner);
        const auto refused = [&](Access access) {
            try {
                Hive::Open(UserHiveFile(kOtherUser), access)->SetValue({}, "v", MakeDwordValue(1));
            } catch (const RegistryError& error) {
                const std::string message = error.what();
                return error.Kind() == ErrorKind::AccessDenied &&
                       message.find(users) != std::string::npos &&
                       message.find(c.says) != std::string::npos;
            }
            return false;
        };
        for (const Access access : {Access::Read, Access::ReadWrite}) {
            EXPECT_TRUE(refused(access)) << c.what << ", root acting for the user";
            EXPECT_TRUE(AsOtherUser([&] { return refused(access); })) << c.what << ", the user";
        }
        EXPECT_TRUE(std::filesystem::is_empty(users)) << c.what;
    }
}

// The user may put a FIFO in the place of the hive in the user's own folder at any moment, also
// between the registry's look at the file and SQLite's open of it; an open of a FIFO for reading
// waits for a writer for ever. Root's reads of the user's hive never wait: they fail while the
// FIFO is there, and read the hive again once it is gone.
TEST_F(HiveTest, AFifoSwappedInForTheHiveNeverHoldsARead) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for another account";
    }
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    const HiveFile user = UserHiveFile(kOtherUser);
    Hive::Open(user, Access::ReadWrite)->SetValue({}, "v", MakeDwordValue(6));
    const std::string folder = FolderOf(user.path);
    const std::string fifo = folder + "/fifo";
    const std::string aside = folder + "/aside.db";
    ASSERT_TRUE(AsOtherUser([&] { return mkfifo(fifo.c_str(), 0600) == 0; }));

    std::atomic<bool> swapping{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (swapping) {
            try {
                Hive::Open(user, Access::Read)->GetValue({}, "v");
            } catch (const RegistryError&) {
                // the FIFO was there: refused
            }
            ++reads;
        }
    });
    // Puts the FIFO in the hive's place and takes it away again, over and over, for 3 s; the
    // hive and the FIFO are back at their own names at the end.
    const bool swapped = AsOtherUser([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            if (rename(user.path.c_str(), aside.c_str()) != 0 ||
                rename(fifo.c_str(), user.path.c_str()) != 0 ||
                rename(user.path.c_str(), fifo.c_str()) != 0 ||
                rename(aside.c_str(), user.path.c_str()) != 0) {
                return false;
            }
        }
        return true;
    });
    EXPECT_TRUE(swapped);
    // A read that waits on the FIFO now is let go by a writer, after it is counted as held.
    const int readsBefore = reads;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const bool held = reads == readsBefore;
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    swapping = false;
    reader.join();
    if (writer >= 0) {
        close(writer);
    }
    EXPECT_FALSE(held) << "a read waited on the FIFO, after " << readsBefore << " reads";
    EXPECT_EQ(ReadDword(*Hive::Open(user, Access::Read)->GetValue({}, "v")), 6u);
}

// What SQLite itself finds in the hive file at `path`, read with its log: the integrity check's
// answer and how many values the hive holds.
std::pair<std::string, int> CheckedByHand(const std::string& path) {
    sqlite3* db = nullptr;
    std::string integrity;
    int values = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* text, int, char** columns, char**) {
                *static_cast<std::string*>(text) += std::string(columns[0]) + "\n";
                return 0;
            },
            &integrity, nullptr);
        sqlite3_exec(
            db, "SELECT count(*) FROM vals",
            [](void* count, int, char** columns, char**) {
                *static_cast<int*>(count) = std::atoi(columns[0]);
                return 0;
            },
            &values, nullptr);
    }
    sqlite3_close(db);
    return {integrity, values};
}

TEST_F(HiveTest, AHiveWhoseFileChangesOwnerKeepsWhatItsLogHolds) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for another account";
    }
    // Nobody but root could have given the hive to another account, in the machine's folder or
    // in an account's own: the hive is refused, and stays as it was.
    for (const HiveFile& file : {MachineHiveFile(), UserHiveFile(0)}) {
        {
            auto hive = Hive::Open(file, Access::ReadWrite);
            hive->CreateKey({"Software"}, true);
            for (int index = 0; index < 300; ++index) {
                hive->SetValue({"Software"}, "v" + std::to_string(index), MakeDwordValue(index));
            }
        }
        struct stat log {};
        ASSERT_EQ(stat((file.path + "-wal").c_str(), &log), 0) << file.path;
        ASSERT_GT(log.st_size, 0) << file.path << ": commits wait in the log";
        ASSERT_EQ(chown(file.path.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);

        try {
            Hive::Open(file, Access::ReadWrite);
            ADD_FAILURE() << file.path << ": opened";
        } catch (const RegistryError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::AccessDenied) << file.path;
            EXPECT_NE(std::string(error.what()).find("account " + std::to_string(kOtherUser)),
                      std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(file.path), std::string::npos) << error.what();
        }
        EXPECT_EQ(KindOf([&] { Hive::Open(file, Access::Read); }), ErrorKind::AccessDenied);
        EXPECT_EQ(CheckedByHand(file.path), std::make_pair(std::string("ok\n"), 300)) << file.path;
    }
}

TEST_F(HiveTest, UserHiveBelongsToItsUserAndIsPrivate) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for another account";
    }
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    const HiveFile other = UserHiveFile(kOtherUser);
    Hive::Open(other, Access::ReadWrite)->CreateKey({"Software", "Mine"}, true);
    // The hive and the log beside it, which root wrote here, are the user's and private.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        ASSERT_EQ(stat((other.path + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_uid, kOtherUser) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }

    // The user's own process reads and writes its hive, but is not believed as the machine.
    EXPECT_TRUE(AsOtherUser([] {
        auto own = Hive::Open(UserHiveFile(kOtherUser), Access::ReadWrite);
        own->SetValue({"Software", "Mine"}, "v", MakeDwordValue(7));
        return ReadDword(*own->GetValue({"software", "mine"}, "V")) == 7u;
    }));

    // Root reads the user's hive when it asks for that user, and trusts nobody else's hive there:
    // it is refused and stays as it is.
    EXPECT_EQ(ReadDword(*Hive::Open(other, Access::Read)->GetValue({"Software", "Mine"}, "v")), 7u);
    HiveFile mislabelled = UserHiveFile(0);
    mislabelled.path = other.path;
    try {
        Hive::Open(mislabelled, Access::Read);
        ADD_FAILURE() << "opened";
    } catch (const RegistryError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.Kind(), ErrorKind::AccessDenied) << message;
        EXPECT_NE(message.find("account " + std::to_string(kOtherUser)), std::string::npos)
            << message;
        EXPECT_NE(message.find(FolderOf(other.path)), std::string::npos) << message;
    }
    EXPECT_EQ(ReadDword(*Hive::Open(other, Access::Read)->GetValue({"Software", "Mine"}, "v")), 7u);
}

TEST_F(HiveTest, AnotherAccountReadsTheMachineHiveWithOrWithoutAWriterAtWork) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for another account";
    }
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    // The log beside the hive takes the hive's mode whatever the writer's umask.
    const mode_t umaskBefore = umask(077);
    const HiveFile machine = MachineHiveFile();
    const auto readsAsOther = [&](std::uint32_t expected) {
        return AsOtherUser([&] {
            const auto value = Hive::Open(machine, Access::Read)->GetValue({"Software"}, "v");
            return value && ReadDword(*value) == expected;
        });
    };
    auto writer = Hive::Open(machine, Access::ReadWrite);
    writer->CreateKey({"Software"}, true);
    writer->SetValue({"Software"}, "v", MakeDwordValue(1));
    EXPECT_TRUE(readsAsOther(1)) << "while root's handle is open";
    writer.reset();
    EXPECT_TRUE(readsAsOther(1)) << "with no handle open anywhere";
    Hive::Open(machine, Access::ReadWrite)->SetValue({"Software"}, "v", MakeDwordValue(2));
    EXPECT_TRUE(readsAsOther(2)) << "after another commit";
    umask(umaskBefore);
}

TEST_F(HiveTest, WritersInSeveralProcessesNeverLoseOrTearValues) {
    Hive::Open(MachineHiveFile(), Access::ReadWrite)->CreateKey({"Shared"}, true);
    constexpr int kWriters = 4;
    constexpr int kRounds = 40;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = fork();
        if (child == 0) {
            bool ok = true;
            try {
                auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
                for (int round = 0; round < kRounds; ++round) {
                    const std::string text(1000 + writer, static_cast<char>('a' + writer));
                    hive->SetValue({"Shared"}, "common", MakeStringValue(kTypeSz, text));
                    hive->SetValue({"Shared"}, "w" + std::to_string(writer), MakeDwordValue(round));
                }
            } catch (const std::exception&) {
                ok = false;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    auto reader = Hive::Open(MachineHiveFile(), Access::Read);
    for (int i = 0; i < 50; ++i) {
        const auto common = reader->GetValue({"Shared"}, "common");
        if (common) {
            const std::string text = DecodeUtf16Le(common->data.data(), common->data.size());
            ASSERT_GE(text.size(), 1000u);
            EXPECT_EQ(text, std::string(text.size(), text[0]));  // one writer's value, whole
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int writer = 0; writer < kWriters; ++writer) {
        EXPECT_EQ(ReadDword(*reader->GetValue({"Shared"}, "w" + std::to_string(writer))),
                  static_cast<std::uint32_t>(kRounds - 1));
    }
}

}  // namespace
}  // namespace Vorn::Registry
