#include "registry_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "temp_registry.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/hive_location.h"
#include "vorn/test_support/eventually.h"

namespace Vorn::Registry {
namespace {

using namespace std::chrono_literals;

class RegistryVfsTest : public TempRegistryTest {
protected:
    std::string MakeFifo() {
        const std::string fifo = Folder() + "/fifo.db";
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
    }
};

// What an open of `path` through the layer `vfs` (null: the default one) gave, on a thread of its
// own, while a writer tries to open the FIFO there without waiting until the open has ended or
// `limit` has passed. Such a writer gets in only while a reader has the FIFO open or waits in its
// open, and it lets a waiting reader go.
struct OpenOutcome {
    bool writerGotIn = false;
    int result = SQLITE_OK;
};

OpenOutcome OpenOnce(const std::string& path, int flags, const char* vfs,
                     std::chrono::seconds limit) {
    auto open = std::async(std::launch::async, [&] {
        sqlite3* db = nullptr;
        const int result = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
        sqlite3_close(db);
        return result;
    });
    int writer = -1;
    Testing::Eventually(
        [&] {
            writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0 || open.wait_for(0s) == std::future_status::ready;
        },
        limit);
    OpenOutcome outcome;
    outcome.writerGotIn = writer >= 0;
    outcome.result = open.get();
    if (writer >= 0) {
        close(writer);
    }
    return outcome;
}

// The registry's opens, of the hive and of the files beside it, never wait on a FIFO put in
// their place: a FIFO is refused at once.
TEST_F(RegistryVfsTest, TheRegistrysOpensRefuseAFifoAtOnce) {
    const std::string fifo = MakeFifo();
    const struct {
        const char* what;
        int flags;
    } cases[] = {
        {"read-only", SQLITE_OPEN_READONLY},
        {"read-write", SQLITE_OPEN_READWRITE},
    };
    for (const auto& c : cases) {
        // An open that waited, let go by the writer, would have the FIFO open.
        const OpenOutcome outcome = OpenOnce(fifo, c.flags, RegistryVfsName(), 2s);
        EXPECT_EQ(outcome.result & 0xFF, SQLITE_CANTOPEN) << c.what;
    }
}

// The registry's guard is its own: other users of SQLite in the process keep the default layer,
// whose opens behave as SQLite's own, also after the registry has used hives. SQLite's open of a
// FIFO for reading waits for a writer, as the system's open does.
TEST_F(RegistryVfsTest, OtherUsersOfSqliteKeepTheDefaultLayerAndItsOpens) {
    Hive::Open(MachineHiveFile(), Access::ReadWrite)->SetValue({}, "v", MakeDwordValue(1));
    ASSERT_NE(sqlite3_vfs_find(nullptr), nullptr);
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, "unix");

    const std::string fifo = MakeFifo();
    const OpenOutcome outcome = OpenOnce(fifo, SQLITE_OPEN_READONLY, nullptr, 10s);
    // It opened the FIFO, which it could only once the writer came; that what it reads there is
    // no database is SQLite's own answer.
    EXPECT_TRUE(outcome.writerGotIn);
    EXPECT_NE(outcome.result & 0xFF, SQLITE_CANTOPEN)
        << "SQLite's own open of a FIFO was changed: " << outcome.result;
}

}  // namespace
}  // namespace Vorn::Registry
