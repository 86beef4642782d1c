#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_registry.h"
#include "vorn/registry/hive.h"

namespace Vorn::Registry {
namespace {

constexpr int kWritersPerHive = 2;
constexpr int kKills = 5;
// Commits each writer has reported before all of them are killed: enough that the write-ahead
// log fills past its automatic checkpoint within the run, so that some kills land in one.
constexpr int kCommitsBeforeKill = 40;
// Kills of a process that makes hive after hive.
constexpr int kCreationKills = 12;
constexpr auto kSafetyNet = std::chrono::seconds(120);

// A writer's value of one round: its size and bytes tell the writer and the round apart.
Value RoundValue(int writer, int round) {
    const std::size_t size = static_cast<std::size_t>((round % 7 + 1) * 8192 + writer);
    return Value{kTypeBinary,
                 std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(writer * 31 + round))};
}

KeyPath WriterKey(int writer) {
    return {"Software", "Crash", "Writer" + std::to_string(writer)};
}

std::string RoundName(int round) {
    return "r" + std::to_string(round);
}

// One writer process: writes round after round to its own key, and reports each round on `report`
// once its commit has returned. It only ends when killed.
struct Writer {
    HiveFile hive;
    int id = 0;
    pid_t pid = -1;
    int report = -1;
    std::vector<int> committed;  // every round reported, over all kills

    void Start(int firstRound) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ends[0]);
            try {
                auto writable = Hive::Open(hive, Access::ReadWrite);
                writable->CreateKey(WriterKey(id), true);
                for (int round = firstRound;; ++round) {
                    writable->SetValue(WriterKey(id), RoundName(round), RoundValue(id, round));
                    writable->SetValue(WriterKey(id), "last", MakeDwordValue(round));
                    if (write(ends[1], &round, sizeof round) != sizeof round) {
                        _exit(2);
                    }
                    // Lets the other writer of the hive in: its busy wait polls, and a writer
                    // that never pauses could starve it past the busy time-out.
                    usleep(1000);
                }
            } catch (const std::exception& error) {
                fprintf(stderr, "writer %d: %s\n", id, error.what());
                _exit(1);
            }
        }
        close(ends[1]);
        report = ends[0];
    }

    // Reads what has been reported so far, without waiting; false once the writer has ended.
    bool ReadReports() {
        int round = 0;
        ssize_t count = 0;
        while ((count = read(report, &round, sizeof round)) == sizeof round) {
            committed.push_back(round);
        }
        return count != 0;
    }

    void Kill() {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ReadReports();  // what was written before the kill still counts
        close(report);
        report = -1;
        pid = -1;
    }
};

// A hive file of this account in `folder`, told apart by its number.
HiveFile NumberedHive(const std::string& folder, int index) {
    HiveFile file;
    file.path = folder + "/h" + std::to_string(index) + ".db";
    file.owner = geteuid();
    file.trustedOwners = {0, geteuid()};
    return file;
}

std::string IntegrityOf(const HiveFile& hive) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(hive.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        } else {
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(db);
    return result;
}

// Every round the writers reported is readable with its bytes, and each "last" is at least the
// last round reported: a commit may have returned without its report getting out.
void ExpectEveryCommitReadable(const std::vector<Writer>& writers) {
    for (const Writer& writer : writers) {
        auto hive = Hive::Open(writer.hive, Access::Read);
        for (int round : writer.committed) {
            const auto value = hive->GetValue(WriterKey(writer.id), RoundName(round));
            ASSERT_TRUE(value.has_value()) << "writer " << writer.id << " lost round " << round;
            EXPECT_EQ(value->data, RoundValue(writer.id, round).data)
                << "writer " << writer.id << " round " << round;
        }
        if (!writer.committed.empty()) {
            const auto last = hive->GetValue(WriterKey(writer.id), "last");
            ASSERT_TRUE(last.has_value());
            EXPECT_GE(static_cast<int>(*ReadDword(*last)), writer.committed.back());
        }
    }
}

using HiveCrashTest = TempRegistryTest;

TEST_F(HiveCrashTest, WritersKilledMidWriteLeaveEveryHiveWholeAndEveryCommitReadable) {
    const std::vector<HiveFile> hives = {MachineHiveFile(), UserHiveFile(geteuid())};
    std::vector<Writer> writers;
    for (const HiveFile& hive : hives) {
        for (int index = 0; index < kWritersPerHive; ++index) {
            Writer writer;
            writer.hive = hive;
            writer.id = static_cast<int>(writers.size());
            writers.push_back(writer);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
    for (int kill = 0; kill < kKills; ++kill) {
        std::vector<pollfd> reports;
        for (Writer& writer : writers) {
            writer.Start(kill * 100000);
            reports.push_back({writer.report, POLLIN, 0});
        }
        // Waits until every writer made its commits of this round, then kills them all at once.
        const auto enough = [&] {
            for (const Writer& writer : writers) {
                if (writer.committed.empty() ||
                    writer.committed.back() < kill * 100000 + kCommitsBeforeKill) {
                    return false;
                }
            }
            return true;
        };
        bool running = true;
        while (running && !enough() && std::chrono::steady_clock::now() < deadline) {
            poll(reports.data(), reports.size(), 1000);
            for (Writer& writer : writers) {
                running = writer.ReadReports() && running;
            }
        }
        for (Writer& writer : writers) {
            writer.Kill();
        }
        ASSERT_TRUE(running) << "a writer failed before it was killed";
        ASSERT_TRUE(enough()) << "the writers did not get far enough in time";

        // Read first, as a reader that comes after the crash and before any writer does.
        ExpectEveryCommitReadable(writers);
        for (const HiveFile& hive : hives) {
            EXPECT_EQ(IntegrityOf(hive), "ok") << hive.path << " after kill " << kill;
            // A writer coming after the kill takes the hive over and can write it.
            Hive::Open(hive, Access::ReadWrite)
                ->SetValue({"Software", "Crash"}, "after", MakeDwordValue(kill));
        }
    }
}

// Hives made one after another in `folder` until the process is killed, each reported on
// `report` once its first key is committed.
[[noreturn]] void MakeHivesUntilKilled(const std::string& folder, int first, int report) {
    for (int index = first;; ++index) {
        try {
            Hive::Open(NumberedHive(folder, index), Access::ReadWrite)
                ->CreateKey({"Software", "Made"}, true);
        } catch (const std::exception& error) {
            fprintf(stderr, "maker: %s\n", error.what());
            _exit(1);
        }
        if (write(report, &index, sizeof index) != sizeof index) {
            _exit(2);
        }
    }
}

TEST_F(HiveCrashTest, AProcessKilledWhileMakingHivesLeavesNoHiveThatRefuses) {
    const std::string folder = Folder() + "/made";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    int next = 0;
    std::vector<int> reported;
    for (int kill = 0; kill < kCreationKills; ++kill) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t maker = fork();
        ASSERT_GE(maker, 0);
        if (maker == 0) {
            close(ends[0]);
            MakeHivesUntilKilled(folder, next, ends[1]);
        }
        close(ends[1]);
        // Staggered, so that the kills land in different steps of a hive's making.
        int index = 0;
        ASSERT_EQ(read(ends[0], &index, sizeof index), static_cast<ssize_t>(sizeof index));
        reported.push_back(index);
        usleep(static_cast<useconds_t>(kill * 397 % 2000));
        ::kill(maker, SIGKILL);
        int status = 0;
        waitpid(maker, &status, 0);
        while (read(ends[0], &index, sizeof index) == sizeof index) {
            reported.push_back(index);
        }
        close(ends[0]);
        next = reported.back() + 1;
        while (std::filesystem::exists(NumberedHive(folder, next).path)) {
            ++next;  // the one being made when the kill came, whether it got far or not
        }

        // Whatever the kill left, every hive there opens, takes a write and is whole; no file
        // but hives and their logs is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const bool log = name.size() > 4 && (name.substr(name.size() - 4) == "-wal" ||
                                                 name.substr(name.size() - 4) == "-shm");
            const bool hive = name.size() > 3 && name.substr(name.size() - 3) == ".db";
            EXPECT_TRUE(hive || log) << "left behind: " << name << " after kill " << kill;
            if (!hive) {
                continue;
            }
            HiveFile made = NumberedHive(folder, 0);
            made.path = entry.path().string();
            EXPECT_NO_THROW(
                Hive::Open(made, Access::ReadWrite)->SetValue({}, "after", MakeDwordValue(kill)))
                << name << " after kill " << kill;
            EXPECT_EQ(IntegrityOf(made), "ok") << name << " after kill " << kill;
        }
    }
    // A hive whose making was reported keeps its key.
    for (int index : reported) {
        EXPECT_TRUE(
            Hive::Open(NumberedHive(folder, index), Access::Read)->KeyExists({"Software", "Made"}))
            << "hive " << index;
    }
}

}  // namespace
}  // namespace Vorn::Registry
