// An open hive keeps the id of the key it looked up last; these are the ways another connection,
// or the hive's own, can make that id name another key or none.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reg_tool.h"
#include "temp_registry.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

const KeyPath kOld = {"Software", "Old", "Key"};
const KeyPath kNew = {"Software", "New", "Key"};

// What reading the value "v" of the key gives: its number, "no value", or "no key".
std::string ReadV(Hive& hive, const KeyPath& key) {
    try {
        const auto value = hive.GetValue(key, "v");
        return value ? std::to_string(ReadDword(*value).value_or(0)) : "no value";
    } catch (const RegistryError& error) {
        return error.Kind() == ErrorKind::NotFound ? "no key" : error.what();
    }
}

class HiveKeyCacheTest : public TempRegistryTest {
protected:
    void SetUp() override {
        TempRegistryTest::SetUp();
        // Old's keys are the newest of the hive, so that keys made after their deletion take
        // their ids again.
        auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
        hive->CreateKey(kOld, true);
        hive->SetValue(kOld, "v", MakeDwordValue(1));
    }
};

TEST_F(HiveKeyCacheTest, AKeyChangedElsewhereIsNeverReadOrWrittenThroughItsOldId) {
    struct Case {
        const char* what;
        std::function<void(Hive& other)> change;
        const char* oldKeyReads;
    };
    const Case cases[] = {
        {"deleted",
         [](Hive& other) {
             other.DeleteKey({"Software", "Old"});
         },
         "no key"},
        {"deleted, and its ids given to other keys",
         [](Hive& other) {
             other.DeleteKey({"Software", "Old"});
             other.CreateKey(kNew, true);
             other.SetValue(kNew, "v", MakeDwordValue(9));
         },
         "no key"},
        {"deleted and made again",
         [](Hive& other) {
             other.DeleteKey({"Software", "Old"});
             other.CreateKey({"Software", "Other"}, true);
             other.CreateKey(kOld, true);
             other.SetValue(kOld, "v", MakeDwordValue(2));
         },
         "2"},
        {"its value changed", [](Hive& other) { other.SetValue(kOld, "v", MakeDwordValue(3)); },
         "3"},
    };
    for (const Case& change : cases) {
        for (const Access access : {Access::Read, Access::ReadWrite}) {
            auto hive = Hive::Open(MachineHiveFile(), access);
            ASSERT_EQ(ReadV(*hive, kOld), "1") << change.what;
            change.change(*Hive::Open(MachineHiveFile(), Access::ReadWrite));
            const bool gone = std::string(change.oldKeyReads) == "no key";
            EXPECT_EQ(ReadV(*hive, kOld), change.oldKeyReads) << change.what;
            EXPECT_EQ(hive->KeyExists(kOld), !gone) << change.what;
            if (access == Access::ReadWrite && gone) {
                // A write to the old key finds it gone, and leaves the keys that took its ids.
                EXPECT_THROW(hive->SetValue(kOld, "v", MakeDwordValue(7)), RegistryError)
                    << change.what;
                EXPECT_NE(ReadV(*hive, kNew), "7") << change.what;
            }
            // Back as it was for the next access.
            auto writer = Hive::Open(MachineHiveFile(), Access::ReadWrite);
            writer->DeleteKey({"Software"});
            writer->CreateKey(kOld, true);
            writer->SetValue(kOld, "v", MakeDwordValue(1));
        }
    }
}

TEST_F(HiveKeyCacheTest, AChangeByAnotherProcessIsSeen) {
    auto hive = Hive::Open(MachineHiveFile(), Access::Read);
    ASSERT_EQ(ReadV(*hive, kOld), "1");
    EXPECT_EQ(hive->Values(kOld).size(), 1u);
    ASSERT_EQ(RunRegTool({"delete", "HKEY_LOCAL_MACHINE\\Software\\Old"}), 0);
    ASSERT_EQ(RunRegTool({"set", "HKEY_LOCAL_MACHINE\\Software\\New\\Key", "v", "dword", "9"}), 0);
    EXPECT_EQ(ReadV(*hive, kOld), "no key");
    EXPECT_THROW(hive->Values(kOld), RegistryError);
    EXPECT_THROW(hive->SubKeys(kOld), RegistryError);
    EXPECT_EQ(ReadV(*hive, kNew), "9");
}

TEST_F(HiveKeyCacheTest, TheHivesOwnChangesAreSeenToo) {
    auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
    ASSERT_EQ(ReadV(*hive, kOld), "1");
    hive->SetValue({"software", "OLD", "key"}, "V", MakeDwordValue(4));  // another spelling
    EXPECT_EQ(ReadV(*hive, kOld), "4");
    // Deleted, and its ids taken by new keys of this same hive.
    EXPECT_TRUE(hive->DeleteKey({"Software", "Old"}));
    hive->CreateKey(kNew, true);
    EXPECT_EQ(ReadV(*hive, {"Software", "Old"}), "no key");
    EXPECT_EQ(ReadV(*hive, kOld), "no key");
    EXPECT_THROW(hive->SetValue(kOld, "v", MakeDwordValue(6)), RegistryError);
    EXPECT_EQ(ReadV(*hive, kNew), "no value");
}

}  // namespace
}  // namespace Vorn::Registry
