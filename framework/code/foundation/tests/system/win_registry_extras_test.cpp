// The typed values, deletions and full-path form of WinRegistry.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_registry.h"
#include "vorn/foundation/exception.h"
#include "vorn/registry/hive.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Gives the tests a second way to the machine hive beside the WinRegistry under test. The hive is
// opened anew by each helper call, so no open handle is kept in the fixture.
class WinRegistryExtrasTest : public Registry::TempRegistryTest {
protected:
    // The caller owns the returned hive and can read the stored bytes through it, which
    // WinRegistry would convert first.
    std::unique_ptr<Registry::Hive> MachineHive() {
        return Registry::Hive::Open(Registry::MachineHiveFile(), Registry::Access::ReadWrite);
    }
    // Goes past WinRegistry so that a test can choose the type and the raw bytes, such as a
    // kTypeSz value without any data. The key is created before the value is set in it.
    void Put(const Registry::KeyPath& key, const std::string& name, const Registry::Value& value) {
        auto hive = MachineHive();
        hive->CreateKey(key, true);
        hive->SetValue(key, name, value);
    }
};

TEST_F(WinRegistryExtrasTest, FullPathNamesTheRootExactly) {
    // The same key path gets different texts under the two roots, so reading through the wrong
    // root would show up as the wrong text.
    WinRegistry(HKEY_LOCAL_MACHINE, "Software\\Vorn", false).SetString("who", "machine");
    WinRegistry(HKEY_CURRENT_USER, "Software\\Vorn", false).SetString("who", "user");

    EXPECT_EQ(WinRegistry("HKEY_LOCAL_MACHINE\\Software\\Vorn").GetString("who"), "machine");
    EXPECT_EQ(WinRegistry("HKEY_CURRENT_USER\\Software\\Vorn").GetString("who"), "user");
    EXPECT_EQ(WinRegistry("HKEY_CURRENT_USER\\Software\\Vorn", true, true).GetString("who"),
              "user");  // nobody logged on: the own account's hive
    std::vector<std::string> top;
    // The machine write above made Software the one key directly below this root, hence the single
    // name.
    WinRegistry("HKEY_LOCAL_MACHINE").GetSubKeys(top);  // the root itself, empty sub-key
    EXPECT_EQ(top, Texts{"Software"});
    // Root names must match letter for letter: neither lower case nor the short HKLM is accepted.
    // Constructing such an object does not throw; the error comes at use, as NotFoundException
    // from a read-only object and as SystemException from a writable one.
    for (const char* unknown : {"hkey_local_machine\\Software\\Vorn", "HKLM\\Software\\Vorn"}) {
        WinRegistry registry(unknown);
        EXPECT_FALSE(registry.KeyExists()) << unknown;
        EXPECT_THROW(registry.GetString("who"), NotFoundException) << unknown;
        EXPECT_THROW(WinRegistry(unknown, false).SetString("who", "x"), SystemException);
    }
    // Without a second argument an object is read-only. The key x is not there, so the answer
    // comes from the constructor's argument and not from an opened key.
    EXPECT_TRUE(WinRegistry("HKEY_LOCAL_MACHINE\\x").IsReadOnly());
    EXPECT_FALSE(WinRegistry("HKEY_LOCAL_MACHINE\\x", false).IsReadOnly());
}

TEST_F(WinRegistryExtrasTest, TypedValuesRoundTripAndCheckTheirType) {
    WinRegistry writer("HKEY_LOCAL_MACHINE\\Software\\Typed", false);
    writer.SetBinary("blob", Bytes{0, 1, 0xFF});
    writer.SetBinary("empty", Bytes{});
    // The number needs more than 32 bits and is negative, so both a cut to 32 bits and a lost sign
    // would show.
    writer.SetInt64("big", -0x123456789AB);
    writer.SetInt("dword", 5);
    writer.SetString("text", "a");

    WinRegistry reader("HKEY_LOCAL_MACHINE\\Software\\Typed");
    EXPECT_EQ(reader.GetBinary("blob"), (Bytes{0, 1, 0xFF}));
    EXPECT_EQ(reader.GetBinary("empty"), Bytes{});
    EXPECT_EQ(reader.GetInt64("big"), -0x123456789AB);
    // A value of the wrong type is handled like a missing one: with a default the default comes
    // back, without one NotFoundException is thrown.
    EXPECT_EQ(reader.GetInt64("dword", 9), 9);  // a DWORD is not a QWORD
    EXPECT_EQ(reader.GetInt64("missing", 9), 9);
    EXPECT_THROW(reader.GetInt64("dword"), NotFoundException);
    EXPECT_THROW(reader.GetBinary("text"), NotFoundException);
    EXPECT_THROW(reader.GetBinary("missing"), NotFoundException);

    // These are the Windows type codes: REG_BINARY is 3, REG_QWORD 11, REG_DWORD 4 and REG_SZ 1.
    const std::vector<std::pair<const char*, std::uint32_t>> types = {
        {"blob", 3}, {"big", 11}, {"dword", 4}, {"text", 1}};
    for (const auto& [name, type] : types) {
        EXPECT_EQ(reader.GetValueType(name), type) << name;
    }
    EXPECT_THROW(reader.GetValueType("missing"), NotFoundException);
    // Names are appended after what the list already holds, and they come sorted, not in the order
    // in which they were written (blob first, then empty and big).
    Texts names{"kept"};
    reader.GetValueNames(names);
    EXPECT_EQ(names, (Texts{"kept", "big", "blob", "dword", "empty", "text"}));
}

TEST_F(WinRegistryExtrasTest, MultiStringsDropEmptyTextsAndEndWithTwoNuls) {
    WinRegistry registry("HKEY_LOCAL_MACHINE\\Software\\Multi", false);
    // In a multi-string an empty text would mark the end of the list, so \"b\" could not be read
    // back after it. The empty text is therefore left out on writing.
    registry.SetMultiString("list", {"a", "", "b"});
    EXPECT_EQ(registry.GetMultiString("list"), (Texts{"a", "b"}));
    registry.SetMultiString("two", {"ab", "\u00FC"});
    registry.SetMultiString("none", {});
    registry.SetString("single", "x");
    // These bytes would be the UTF-16 text \"a\", so the refusal further down comes from the
    // binary type and not from the content.
    registry.SetBinary("bytes", Bytes{'a', 0});

    const Registry::KeyPath key{"Software", "Multi"};
    // Stored as UTF-16 little endian: \"ab\" and its NUL take 6 bytes, U+00FC and its NUL 4, and
    // the NUL that closes the list 2, which makes 12.
    EXPECT_EQ(MachineHive()->GetValue(key, "two")->data,
              (Bytes{'a', 0, 'b', 0, 0, 0, 0xFC, 0, 0, 0, 0, 0}));
    // An empty list has no text to close, so one two-byte NUL is all that is stored.
    EXPECT_EQ(MachineHive()->GetValue(key, "none")->data, (Bytes{0, 0}));
    EXPECT_EQ(registry.GetMultiString("two"), (Texts{"ab", "\u00FC"}));
    EXPECT_EQ(registry.GetMultiString("none"), Texts{});
    // A plain string is read as a list of one text, and an empty plain string as an empty list.
    EXPECT_EQ(registry.GetMultiString("single"), Texts{"x"});
    Put(key, "emptytext", Registry::Value{Registry::kTypeSz, {}});
    EXPECT_EQ(registry.GetMultiString("emptytext"), Texts{});
    EXPECT_THROW(registry.GetMultiString("bytes"), NotFoundException);
    // A lone 0xFF byte is not valid UTF-8 and so has no UTF-16 form to store.
    EXPECT_THROW(registry.SetMultiString("bad", {"\xFF"}), SystemException);
}

TEST_F(WinRegistryExtrasTest, DeleteValueAndDeleteKeyReportWhatTheyCouldNotDo) {
    Put({"Software", "Tree", "A", "Deep"}, "v", Registry::MakeDwordValue(1));
    Put({"Software", "Tree", "B"}, "v", Registry::MakeDwordValue(2));
    Put({"Software", "Tree"}, "v", Registry::MakeDwordValue(3));
    // Kept is a sibling of Tree and shows whether a deletion reaches further than it should.
    Put({"Software", "Kept"}, "v", Registry::MakeDwordValue(4));

    WinRegistry tree("HKEY_LOCAL_MACHINE\\Software\\Tree", false);
    // Value names ignore case: \"V\" removes the value stored as \"v\", and a second deletion then
    // finds nothing.
    tree.DeleteValue("V");
    EXPECT_FALSE(tree.ValueExists("v"));
    EXPECT_THROW(tree.DeleteValue("v"), NotFoundException);
    EXPECT_THROW(WinRegistry("HKEY_LOCAL_MACHINE\\Software\\Tree\\B").DeleteValue("v"),
                 NotFoundException);  // read-only
    EXPECT_THROW(WinRegistry("HKEY_LOCAL_MACHINE\\Software\\Tree\\B").DeleteKey(),
                 NotFoundException);
    EXPECT_TRUE(WinRegistry("HKEY_LOCAL_MACHINE\\Software\\Tree\\B").KeyExists());

    // Takes the whole subtree along, including A, which has a sub-key of its own.
    tree.DeleteKey();
    auto hive = MachineHive();
    for (const Registry::KeyPath& gone : std::vector<Registry::KeyPath>{
             {"Software", "Tree"}, {"Software", "Tree", "A"}, {"Software", "Tree", "A", "Deep"}}) {
        EXPECT_FALSE(hive->KeyExists(gone));
    }
    EXPECT_TRUE(hive->KeyExists({"Software", "Kept"}));
    EXPECT_THROW(WinRegistry("HKEY_LOCAL_MACHINE\\Software\\Tree").DeleteKey(), NotFoundException);
    EXPECT_THROW(WinRegistry("HKEY_LOCAL_MACHINE").DeleteKey(), NotFoundException);
    EXPECT_TRUE(hive->KeyExists({"Software", "Kept"}));
}

TEST_F(WinRegistryExtrasTest, ValueNamesOfADamagedHiveAreAnErrorNotAnEmptyList) {
    WinRegistry("HKEY_LOCAL_MACHINE\\Software\\Names", false).SetInt("one", 1);
    // Opened before the damage, having read the key but not its values yet.
    WinRegistry registry("HKEY_LOCAL_MACHINE\\Software\\Names");
    // This call opens the key while the hive is still intact, so the later failure comes from
    // reading the values.
    ASSERT_TRUE(registry.KeyExists());
    // The hive and its log, which holds the latest commits until they are copied back.
    for (const char* file : {"/machine.db", "/machine.db-wal"}) {
        // The temporary stream is closed at the end of this statement, so the new content is on
        // file before the names are read.
        std::ofstream(Folder() + file, std::ios::trunc) << "not a hive any more";
    }
    Texts names;
    // An empty list here would look just like a key without values, so the failure has to be
    // thrown, with the caller's list left untouched.
    EXPECT_THROW(registry.GetValueNames(names), NotFoundException);
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace Vorn
