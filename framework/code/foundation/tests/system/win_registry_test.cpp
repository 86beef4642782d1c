/*
 * Checks what callers of WinRegistry see: values, defaults, exception types and the exact
 * messages. Values of a chosen type or with raw bytes are put straight into the machine hive by
 * the fixture and then read through a WinRegistry. The object opens its key at first use and not
 * in the constructor, so a view has to be chosen before the first read. MessageOf turns an
 * expected exception into its text for comparison. The last test forks a child under another
 * account and learns the outcome from its exit status.
 */
#include "vorn/system/win_registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "temp_registry.h"
#include "vorn/foundation/exception.h"
#include "vorn/registry/hive.h"

namespace Vorn {
namespace {

using Registry::Access;
using Registry::Hive;
using Registry::MachineHiveFile;

class WinRegistryTest : public Registry::TempRegistryTest {
protected:
    // The base class sets up first, because the folder whose mode is changed here belongs to it.
    void SetUp() override {
        TempRegistryTest::SetUp();
        // Mode 0755 lets other accounts enter and list the folder but not write in it. The child
        // that runs as user 65534 in the last test needs this to read the hive.
        ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    }
    // Writes a value of any type straight into the machine hive.
    void Put(const Registry::KeyPath& key, const std::string& name, const Registry::Value& value) {
        auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
        hive->CreateKey(key, true);
        hive->SetValue(key, name, value);
    }
};

// The caller names the exception type, and the action's type is deduced. Derived exceptions are
// caught as well, while an unrelated one passes through and fails the test. If nothing is thrown,
// a failure is recorded and an empty text returned.
template <typename Exception, typename Action>
std::string MessageOf(Action action) {
    try {
        action();
    } catch (const Exception& error) {
        return error.Message();
    }
    ADD_FAILURE() << "expected exception not thrown";
    return {};
}

TEST_F(WinRegistryTest, ReadOnlyObjectOnMissingKey) {
    WinRegistry missing(HKEY_LOCAL_MACHINE, "Software\\Missing", true, false, true);
    EXPECT_FALSE(missing.KeyExists());
    EXPECT_FALSE(missing.ValueExists("pid"));
    // On a missing key, a read with a default gives the default and a read without one throws,
    // naming the key.
    EXPECT_EQ(missing.GetInt("pid", 7), 7);
    EXPECT_EQ(missing.GetString("exe", "dflt"), "dflt");
    EXPECT_EQ(MessageOf<NotFoundException>([&] { missing.GetInt("pid"); }),
              "Cannot open registry key: : HKEY_LOCAL_MACHINE\\Software\\Missing");
    // The entry already in the list shows that a failed listing leaves the caller's list as it
    // was.
    std::vector<std::string> keys{"kept"};
    EXPECT_THROW(missing.GetSubKeys(keys), NotFoundException);
    EXPECT_EQ(keys, std::vector<std::string>{"kept"});
    // The literal stands for a, two backslashes and b, which leaves an empty name between the
    // separators. The object is writable, so even a read ends in SystemException and not in
    // NotFoundException.
    EXPECT_EQ(MessageOf<SystemException>(
                  [&] { WinRegistry(HKEY_LOCAL_MACHINE, "a\\\\b", false).GetString("x"); }),
              "Cannot open registry key: : HKEY_LOCAL_MACHINE\\a\\\\b (invalid registry key name: "
              "a\\\\b)");
}

TEST_F(WinRegistryTest, WritableObjectCreatesKeyThenReportsMissingValue) {
    // A writable object creates its key at first use. The read therefore gets as far as the value,
    // and the message is the value's full path without the text about opening a key.
    WinRegistry writable(HKEY_LOCAL_MACHINE, "Software\\Vorn\\New", false, false, false);
    EXPECT_EQ(MessageOf<NotFoundException>([&] { writable.GetString("name"); }),
              "HKEY_LOCAL_MACHINE\\Software\\Vorn\\New\\name");
    EXPECT_TRUE(WinRegistry(HKEY_LOCAL_MACHINE, "software\\vorn\\new").KeyExists());
    writable.SetString("Name", "Wert ü");
    writable.SetStringExpand("Path", "%VORN_TEST_HOME%\\x%UNDEFINED_VAR%%");
    // Set in lower case although the stored text uses upper case: the lookup of variables ignores
    // case.
    setenv("vorn_test_home", "/home/t", 1);
    WinRegistry reader(HKEY_LOCAL_MACHINE, "SOFTWARE\\VORN\\NEW");
    EXPECT_EQ(reader.GetString("name"), "Wert ü");
    // GetString returns the text as stored; replacing variables is left to GetStringExpand.
    EXPECT_EQ(reader.GetString("path"), "%VORN_TEST_HOME%\\x%UNDEFINED_VAR%%");
    // The known variable becomes /home/t. The undefined one stays with its percent signs, and so
    // does the single percent sign at the end.
    EXPECT_EQ(reader.GetStringExpand("path", "d"), "/home/t\\x%UNDEFINED_VAR%%");
    unsetenv("vorn_test_home");
    std::vector<std::string> keys;
    WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Vorn").GetSubKeys(keys);
    EXPECT_EQ(keys, std::vector<std::string>{"New"});
}

TEST_F(WinRegistryTest, ReadOnlyObjectCannotWrite) {
    Put({"Software", "Vorn"}, "x", Registry::MakeDwordValue(1));
    WinRegistry reader(HKEY_LOCAL_MACHINE, "Software\\Vorn", true);
    // The object is read-only, so the write is refused although the value exists, and the DWORD
    // must still be there afterwards.
    EXPECT_EQ(MessageOf<SystemException>([&] { reader.SetString("x", "y"); }),
              "Failed to set registry value: HKEY_LOCAL_MACHINE\\Software\\Vorn\\x");
    EXPECT_EQ(reader.GetInt("x"), 1);
}

TEST_F(WinRegistryTest, IntegerAndStringReadsCheckTypeAndSize) {
    const Registry::KeyPath key = {"Software", "Types"};
    // With its bytes swapped this number would read as 1, so a wrong byte order cannot go
    // unnoticed.
    Put(key, "le", Registry::MakeDwordValue(0x01000000));
    Put(key, "be", Registry::Value{Registry::kTypeDwordBigEndian, {0, 0, 0, 1}});
    Put(key, "negative", Registry::MakeDwordValue(0xFFFFFFFF));
    Put(key, "qword", Registry::MakeQwordValue(1));
    // Marked as a DWORD but two bytes long instead of four, so the type alone would let it
    // through.
    Put(key, "short", Registry::Value{Registry::kTypeDword, {1, 0}});
    Put(key, "text", Registry::MakeStringValue(Registry::kTypeSz, "5"));
    // The lengths of 256 and 100000 characters would show a read that cuts its text at a fixed
    // buffer size.
    Put(key, "long", Registry::MakeStringValue(Registry::kTypeSz, std::string(256, 'L')));
    Put(key, "huge", Registry::MakeStringValue(Registry::kTypeExpandSz, std::string(100000, 'H')));
    Put(key, "link", Registry::MakeStringValue(Registry::kTypeLink, "target"));
    Put(key, "binary", Registry::Value{Registry::kTypeBinary, std::vector<std::uint8_t>(600, 'a')});
    // Five bytes are two and a half UTF-16 units, without a closing NUL. The read gives \"ab\" and
    // drops the half unit.
    Put(key, "odd", Registry::Value{Registry::kTypeSz, {'a', 0, 'b', 0, 'c'}});

    WinRegistry reader(HKEY_LOCAL_MACHINE, "Software\\Types");
    EXPECT_EQ(reader.GetInt("le"), 0x01000000);
    EXPECT_EQ(reader.GetInt("be"), 1);  // big-endian data arrives in host order
    EXPECT_EQ(reader.GetInt("negative"), -1);
    // Wrong type, wrong size and absence all give the same message, the full path of the value.
    for (const char* name : {"qword", "short", "text", "binary", "missing"}) {
        EXPECT_EQ(MessageOf<NotFoundException>([&] { reader.GetInt(name); }),
                  std::string("HKEY_LOCAL_MACHINE\\Software\\Types\\") + name);
    }
    EXPECT_EQ(reader.GetString("long"), std::string(256, 'L'));
    EXPECT_EQ(reader.GetString("huge").size(), 100000u);
    EXPECT_EQ(reader.GetString("link"), "target");
    EXPECT_EQ(reader.GetString("odd"), "ab");
    EXPECT_THROW(reader.GetString("binary"), NotFoundException);
    EXPECT_THROW(reader.GetString("le"), NotFoundException);
    EXPECT_EQ(reader.GetStringExpand("binary", "fallback"), "fallback");
    EXPECT_TRUE(reader.ValueExists("BINARY"));
    EXPECT_FALSE(reader.ValueExists("missing"));
}

TEST_F(WinRegistryTest, ViewSelectsRedirectedKeyOnlyBeforeFirstUse) {
    // WOW6432Node is where Windows keeps the 32-bit view of Software. The two keys hold different
    // numbers, so the result tells which one was opened.
    Put({"SOFTWARE", "WOW6432Node", "Vorn"}, "bits", Registry::MakeDwordValue(32));
    Put({"SOFTWARE", "Vorn"}, "bits", Registry::MakeDwordValue(64));

    WinRegistry thirtyTwo(HKEY_LOCAL_MACHINE, "Software\\Vorn");
    thirtyTwo.SetView(WinRegistry::Registry32);
    EXPECT_EQ(thirtyTwo.GetInt("bits"), 32);
    thirtyTwo.SetView(WinRegistry::Registry64);  // the key is open already
    EXPECT_EQ(thirtyTwo.GetInt("bits"), 32);

    // These view numbers do not redirect, so the read ends at the plain key with 64.
    for (std::int32_t view : {0, 2, 7}) {
        WinRegistry other(HKEY_LOCAL_MACHINE, "Software\\Vorn");
        other.SetView(view);
        EXPECT_EQ(other.GetInt("bits"), 64) << view;
    }
}

TEST_F(WinRegistryTest, UserHiveIsSeparateFromMachineAndNamedUnknown) {
    WinRegistry(HKEY_CURRENT_USER, "Software\\Vorn", false).SetString("who", "user");
    EXPECT_FALSE(WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Vorn").KeyExists());
    WinRegistry userHive(HKEY_CURRENT_USER, "Software\\Vorn", true, true);
    EXPECT_EQ(userHive.GetString("who"), "user");  // nobody logged on: the own account's hive
    WinRegistry missing(HKEY_CURRENT_USER, "Software\\Missing", true, true);
    // With the fourth argument set, the message shows (UNKNOWN) in place of the root's name.
    EXPECT_EQ(MessageOf<NotFoundException>([&] { missing.GetString("x"); }),
              "Cannot open registry key: : (UNKNOWN)\\Software\\Missing");
    EXPECT_THROW(WinRegistry(HKEY_USERS, "x").GetString("y"), NotFoundException);
}

TEST_F(WinRegistryTest, DamagedHiveGivesClearErrorAndStaysAsItWas) {
    const std::string hive = Folder() + "/machine.db";
    std::ofstream(hive) << "not a hive";
    WinRegistry reader(HKEY_LOCAL_MACHINE, "Software\\Vorn");
    // KeyExists has no way to report damage and answers false; the reason shows up in the message
    // of a failing read.
    EXPECT_FALSE(reader.KeyExists());
    const std::string message = MessageOf<NotFoundException>([&] { reader.GetInt("pid"); });
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    WinRegistry writer(HKEY_LOCAL_MACHINE, "Software\\Vorn", false);
    // A write must not replace the unreadable file with a new hive, as that would destroy what
    // might still be recovered from it.
    EXPECT_THROW(writer.SetString("a", "b"), SystemException);
    std::ifstream in(hive);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a hive");
}

TEST_F(WinRegistryTest, OrdinaryUserCannotSteerMachineValues) {
    // Only a privileged process may switch to another user id, so the test is skipped otherwise.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another account";
    }
    Put({"Software", "Vorn", "Rpc", "Node"}, "port", Registry::MakeDwordValue(8443));
    const pid_t child = fork();
    // The child reports through its exit status, since gtest results recorded in it would not
    // reach the parent. It leaves with _exit, so the fixture copied by the fork is not torn down
    // and the parent's folder stays.
    if (child == 0) {
        // Real, effective and saved id are all changed, so the child has no way back to root.
        bool ok = setresuid(65534, 65534, 65534) == 0;
        try {
            WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Vorn\\Rpc\\Node", false)
                .SetString("port", "1");
            // Reached when the write went through without an exception, which counts as a failure.
            ok = false;
        } catch (const SystemException&) {
        }
        // Being refused the write must not cost the account its read access.
        ok = ok &&
             WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Vorn\\Rpc\\Node").GetInt("port") == 8443;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Vorn\\Rpc\\Node").GetInt("port"), 8443);
}

}  // namespace
}  // namespace Vorn
