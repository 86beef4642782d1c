#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "vorn/registry/hive.h"
#include "vorn/registry/registry_error.h"
#include "vorn/test_support/as_account.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace Vorn::Registry {
namespace {

using Vorn::Testing::AsAccount;

namespace fs = std::filesystem;

// What a test can see of a folder of root's that a user's link points at.
struct FolderLook {
    uid_t owner = 0;
    mode_t mode = 0;
    std::size_t entries = 0;

    bool operator==(const FolderLook& other) const {
        return owner == other.owner && mode == other.mode && entries == other.entries;
    }
};

FolderLook LookAt(const std::string& folder) {
    FolderLook look;
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0) {
        look.owner = info.st_uid;
        look.mode = info.st_mode & 07777;
    }
    look.entries = static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    return look;
}

std::ostream& operator<<(std::ostream& out, const FolderLook& look) {
    return out << "owner " << look.owner << ", mode " << std::oct << look.mode << std::dec << ", "
               << look.entries << " entries";
}

// Root reaching the hive of a user whose registry lives in the user's home, as an installed
// service does (no VORN_REGISTRY_DIR): a throwaway account with a home of its own, and a folder
// of root's that the user's links point at.
class UserHomeHiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to act for another account";
        }
        ASSERT_FALSE(temp_.Root().empty());
        ASSERT_EQ(chmod(temp_.Root().c_str(), 0755), 0);
        home_ = temp_.Path("home");
        std::string whyNot;
        account_ = Testing::ThrowawayAccount::Create(whyNot, home_);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
        ASSERT_EQ(chown(home_.c_str(), account_->Uid(), account_->Gid()), 0);
        AsUser([&] { return fs::create_directories(DataFolder()); });
        rootsFolder_ = temp_.Path("roots");
        ASSERT_EQ(mkdir(rootsFolder_.c_str(), 0755), 0);
        ASSERT_EQ(chmod(rootsFolder_.c_str(), 0755), 0);
        temp_.Write("roots/kept", "root's own");
        before_ = LookAt(rootsFolder_);
    }

    // ~/.local/share/vorn, where the registry folder lives.
    std::string DataFolder() const { return home_ + "/.local/share/vorn"; }
    std::string RegistryFolder() const { return DataFolder() + "/registry"; }
    HiveFile UsersHive() const { return UserHiveFile(account_->Uid()); }

    bool AsUser(const std::function<bool()>& action) const {
        return AsAccount(account_->Uid(), action, account_->Gid());
    }

    // Root writes the user's setting and the user reads it back in a process of the user's.
    void ExpectTheUsersSettingsWork(std::uint32_t value) const {
        Hive::Open(UsersHive(), Access::ReadWrite)->SetValue({}, "v", MakeDwordValue(value));
        struct stat info {};
        ASSERT_EQ(lstat(UsersHive().path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, account_->Uid());
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(lstat(RegistryFolder().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, account_->Uid());
        const HiveFile hive = UsersHive();
        EXPECT_TRUE(AsUser([&] {
            const auto read = Hive::Open(hive, Access::Read)->GetValue({}, "v");
            return read && ReadDword(*read) == value;
        }));
    }

    Testing::ScopedVariable systemPlaces_{"VORN_REGISTRY_DIR", ""};
    Testing::TempFolder temp_{"vorn-user-home"};
    std::unique_ptr<Testing::ThrowawayAccount> account_;
    std::string home_;
    std::string rootsFolder_;
    FolderLook before_;
};

// A link the user left standing at a folder on the way to the hive leads root nowhere the user
// could not go: the folder of root's it points at stays as it was, and once the link is gone the
// user's settings work.
TEST_F(UserHomeHiveTest, AStandingLinkInTheUsersHomeLeavesRootsFolderAlone) {
    for (const std::string& link : {RegistryFolder(), DataFolder()}) {
        fs::remove_all(DataFolder());
        const fs::path above = fs::path(link).parent_path();
        ASSERT_TRUE(AsUser([&] {
            fs::create_directories(above);
            return fs::is_directory(above);
        }));
        ASSERT_EQ(symlink(rootsFolder_.c_str(), link.c_str()), 0) << link;
        for (const Access access : {Access::ReadWrite, Access::Read}) {
            try {
                Hive::Open(UsersHive(), access)->SetValue({}, "v", MakeDwordValue(1));
            } catch (const RegistryError&) {
                // refused, or read only: either way nothing of root's is touched
            }
        }
        EXPECT_EQ(LookAt(rootsFolder_), before_) << link;
        ASSERT_EQ(unlink(link.c_str()), 0);
        AsUser([&] { return fs::create_directories(DataFolder()); });
        ExpectTheUsersSettingsWork(2);
    }
}

// The user swaps the registry folder for a link to a folder of root's, over and over, while root
// makes and writes the user's hive: every step root takes there is taken with the user's rights,
// so whatever the swap meets, root's folder stays as it was.
TEST_F(UserHomeHiveTest, ALinkSwappedInWhileRootWorksLeavesRootsFolderAlone) {
    const std::string decoy = DataFolder() + "/decoy";
    std::atomic<bool> stop{false};
    bool swapped = false;
    std::thread swapper([&] {
        // True when the swap met a folder root made at least once.
        swapped = AsUser([&] {
            // The child ends when the parent's run ends: it checks the parent is still there.
            const pid_t parent = getppid();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            int exchanges = 0;
            while (std::chrono::steady_clock::now() < until && getppid() == parent) {
                struct stat info {};
                if (lstat(RegistryFolder().c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                    unlink(RegistryFolder().c_str());  // root is to make the folder again
                }
                symlink(rootsFolder_.c_str(), decoy.c_str());
                for (int spin = 0; spin < 2000; ++spin) {
                    if (renameat2(AT_FDCWD, RegistryFolder().c_str(), AT_FDCWD, decoy.c_str(),
                                  RENAME_EXCHANGE) == 0) {
                        ++exchanges;
                        std::error_code ignored;
                        fs::remove_all(decoy,
                                       ignored);  // the folder root made, at the decoy's name
                        break;
                    }
                }
            }
            return exchanges > 0;
        });
        stop = true;
    });
    int attempts = 0;
    while (!stop) {
        try {
            Hive::Open(UsersHive(), Access::ReadWrite)->SetValue({}, "v", MakeDwordValue(3));
        } catch (const RegistryError&) {
            // the swap took the folder away mid-way: root tries again, as a user's next key would
        }
        ++attempts;
    }
    swapper.join();
    EXPECT_TRUE(swapped) << attempts << " attempts of root's";
    EXPECT_EQ(LookAt(rootsFolder_), before_);

    fs::remove(decoy);
    fs::remove_all(RegistryFolder());
    ExpectTheUsersSettingsWork(4);
}

}  // namespace
}  // namespace Vorn::Registry
