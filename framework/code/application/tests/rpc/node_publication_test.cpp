/*
 * Checks that a node published to the registry can be found again by name, and that a lookup
 * succeeds only while the record belongs to a running process. One test forks a child, so that
 * publisher and finder are different processes; the others publish from the test itself or write
 * the record by hand. Most then read the stored values directly, which pins down the record's form
 * as well as what FindNode returns.
 */
#include "vorn/rpc/node_publication.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_registry.h"
#include "vorn/system/process.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace Rpc {
namespace {

const std::string kNodeKey = "Software\\Vorn\\Rpc\\";

// A child process that publishes a node and stays alive until the test lets it go.
class PublishingChild {
public:
    // Two pipes form a handshake. The child reports the outcome of Publish as one byte on
    // toParent, and the parent keeps the write end of toChild open for as long as the child should
    // live. The constructor waits for that byte, so a test never looks for a node that is still
    // being written.
    PublishingChild(const std::string& node, unsigned short port, Protocol protocol) {
        int toParent[2];
        int toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(toParent[0]);
            // The child must give up its own copy of this write end. While any copy is open, its
            // read below cannot see end of file, and End would wait forever.
            close(toChild[1]);
            const char result = Publish(node, port, protocol) ? '1' : '0';
            (void)!write(toParent[1], &result, 1);
            char ignored;
            (void)!read(toChild[0], &ignored, 1);  // returns when the parent closes its end
            // _exit skips exit handlers and buffered output that the fork copied from the test
            // program.
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        release_ = toChild[1];
        char result = '0';
        // If the child dies before it reports, read returns 0 and the node counts as not
        // published.
        published_ = read(toParent[0], &result, 1) == 1 && result == '1';
        close(toParent[0]);
    }
    ~PublishingChild() { End(); }

    bool Published() const { return published_; }
    pid_t Pid() const { return pid_; }
    void End() {
        // Closing the pipe has to come before waitpid, because that is what lets the child exit.
        // Resetting pid_ makes a second call do nothing, so a test may end the child early and the
        // destructor can still run.
        if (pid_ > 0) {
            close(release_);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool published_ = false;
};

class NodePublicationTest : public Registry::TempRegistryTest {};

TEST_F(NodePublicationTest, ARecordPublishedByOneProcessIsFoundByAnotherWhileItRuns) {
    PublishingChild child("Server", 8443, Https);
    ASSERT_TRUE(child.Published());

    unsigned short port = 0;
    Protocol protocol = None;
    ASSERT_TRUE(FindNode("Server", port, protocol));
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(protocol, Https);
    WinRegistry record(HKEY_LOCAL_MACHINE, kNodeKey + "Server");
    EXPECT_EQ(record.GetInt("pid"), child.Pid());
    EXPECT_EQ(record.GetString("exe"), Process::GetCurrent().GetName());
    EXPECT_EQ(record.GetString("protocol"), "HTTPS");

    child.End();  // the record stays, but its process is gone
    // 77 is a marker: a failed lookup must leave the caller's variables as they were.
    port = 77;
    EXPECT_FALSE(FindNode("Server", port));
    EXPECT_EQ(port, 77);
    EXPECT_FALSE(FindNode("Nobody", port, protocol));
    EXPECT_EQ(port, 77);
    EXPECT_EQ(protocol, Https);
}

TEST_F(NodePublicationTest, PublishingAgainWithoutAProtocolRemovesTheOldOne) {
    ASSERT_TRUE(Publish("Node", 80, Http));
    ASSERT_TRUE(Publish("Node", 81));
    unsigned short port = 0;
    Protocol protocol = Http;
    ASSERT_TRUE(FindNode("Node", port, protocol));
    EXPECT_EQ(port, 81);
    EXPECT_EQ(protocol, None);
    EXPECT_FALSE(WinRegistry(HKEY_LOCAL_MACHINE, kNodeKey + "Node").ValueExists("protocol"));

    ASSERT_TRUE(Publish("Node", 82, static_cast<Protocol>(9)));  // outside the table
    EXPECT_EQ(WinRegistry(HKEY_LOCAL_MACHINE, kNodeKey + "Node").GetString("protocol"), "");
}

TEST_F(NodePublicationTest, WhereTheMachineHiveCannotBeWrittenTheUsersHiveIsUsed) {
    // This write creates the machine hive file, so that chmod has something to act on.
    WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Other", false).SetInt("x", 1);
    // A machine hive anyone may write is refused, for reading and writing alike.
    ASSERT_EQ(chmod((Folder() + "/machine.db").c_str(), 0666), 0);

    ASSERT_TRUE(Publish("Node", 9000, Custom));
    EXPECT_EQ(WinRegistry(HKEY_CURRENT_USER, kNodeKey + "Node").GetInt("port"), 9000);
    unsigned short port = 0;
    Protocol protocol = None;
    ASSERT_TRUE(FindNode("Node", port, protocol));
    EXPECT_EQ(port, 9000);
    EXPECT_EQ(protocol, Custom);
}

TEST_F(NodePublicationTest, AListStopsAtTheFirstNodeThatCannotBeWritten) {
    // "First" is written before the bad name fails and it stays; "Third" is never tried.
    EXPECT_FALSE(Publish(std::vector<std::string>{"First", "bad\\\\name", "Third"}, 1234, VornRpc));
    unsigned short port = 0;
    EXPECT_TRUE(FindNode("First", port));
    EXPECT_EQ(port, 1234);
    EXPECT_FALSE(FindNode("Third", port));
    EXPECT_TRUE(Publish(std::vector<std::string>{"A", "B"}, 1));
}

TEST_F(NodePublicationTest, ARecordOfAnotherProgramIsNotTrusted) {
    // The pid is that of this running test, so only the exe value decides whether the record is
    // accepted.
    const auto self = static_cast<std::int32_t>(Process::GetCurrentId());
    WinRegistry other(HKEY_LOCAL_MACHINE, kNodeKey + "Other", false);
    other.SetInt("pid", self);
    other.SetInt("port", 1);
    other.SetString("exe", "another-program");
    unsigned short port = 0;
    EXPECT_FALSE(FindNode("Other", port));
    other.SetString("exe", Process::GetCurrent().GetName());
    EXPECT_TRUE(FindNode("Other", port));
    EXPECT_EQ(port, 1);
}

}  // namespace
}  // namespace Rpc
}  // namespace Vorn
