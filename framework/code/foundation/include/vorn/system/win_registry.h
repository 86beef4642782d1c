#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

// A registry root. The predefined roots are fixed values; the hive of the logged-on user, opened
// by a WinRegistry in its user-hive form, is any other value.
struct RegistryRoot;
using HKEY = RegistryRoot*;

namespace RegistryRoots {
constexpr std::uintptr_t kClassesRoot = 0x80000000;
constexpr std::uintptr_t kCurrentUser = 0x80000001;
constexpr std::uintptr_t kLocalMachine = 0x80000002;
constexpr std::uintptr_t kUsers = 0x80000003;
constexpr std::uintptr_t kPerformanceData = 0x80000004;
constexpr std::uintptr_t kCurrentConfig = 0x80000005;
}  // namespace RegistryRoots

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(RegistryRoots::kClassesRoot);
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(RegistryRoots::kCurrentUser);
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(RegistryRoots::kLocalMachine);
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(RegistryRoots::kUsers);
inline const HKEY HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(RegistryRoots::kPerformanceData);
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(RegistryRoots::kCurrentConfig);

class WinRegistryImpl;

// One registry key: existence tests, typed reads, string writes and the list of sub-keys.
// HKEY_LOCAL_MACHINE is the machine hive (written by root, read by all); HKEY_CURRENT_USER is the
// hive of the process's account; with `currentUserHive`, a process running as root reaches the
// hive of the user logged on at the console instead. The key opens on first use and stays open.
// Failures throw Vorn::FrameworkException subclasses (see each operation).
class WinRegistry {
public:
    enum View : std::int32_t {
        Default = 0,     // the native view, which is the 64-bit one
        Registry32 = 1,  // HKEY_LOCAL_MACHINE\SOFTWARE redirected to SOFTWARE\WOW6432Node
        Registry64 = 2,
    };

    WinRegistry(HKEY root, const std::string& subKey, bool readOnly = true,
                bool currentUserHive = false, bool persistent = true);
    // The key named by its full path, "HKEY_LOCAL_MACHINE\\Software\\..."; the root's name is
    // matched exactly. An unknown root makes every later operation fail as a missing key.
    explicit WinRegistry(const std::string& fullKeyPath, bool readOnly = true,
                         bool currentUserHive = false, bool persistent = true);
    ~WinRegistry();
    WinRegistry(const WinRegistry&) = delete;
    WinRegistry& operator=(const WinRegistry&) = delete;

    // Applies to a key not yet opened; any non-zero value other than 1 means Registry64.
    void SetView(std::int32_t view);
    bool ValueExists(const std::string& name);
    bool KeyExists();
    // A DWORD or big-endian DWORD value; NotFoundException for anything else.
    std::int32_t GetInt(const std::string& name);
    std::int32_t GetInt(const std::string& name, std::int32_t defaultValue);
    // A string, expandable string or link value, unexpanded; NotFoundException for anything else.
    std::string GetString(const std::string& name);
    std::string GetString(const std::string& name, const std::string& defaultValue);
    // The same with %NAME% environment references expanded; undefined ones stay as written.
    std::string GetStringExpand(const std::string& name, const std::string& defaultValue);
    // SystemException "Failed to set registry value" when the value cannot be written.
    void SetString(const std::string& name, const std::string& value);
    void SetStringExpand(const std::string& name, const std::string& value);
    // Writes a DWORD value; SystemException "Failed to set registry value" on failure.
    void SetInt(const std::string& name, std::int32_t value);
    // Appends the names of the sub-keys to `out`.
    void GetSubKeys(std::vector<std::string>& out);

    bool IsReadOnly() const;
    // A text that changes whenever the store holding this key is written; empty when that cannot
    // be told. A reader that polls can skip a store whose text is the one of its last read.
    std::string StoreVersion() const;
    // The files a write to that store goes through: the store's own file first, then the ones
    // beside it. A reader that waits (FileChangeWatch) for the first to be made, written or
    // removed, or for another to be written, knows when StoreVersion may have changed; reading
    // the store does none of that. Empty for a root kept nowhere.
    std::vector<std::string> StoreFiles() const;
    // Deletes the key with all its sub-keys and values in one step, so that no other reader sees
    // it half deleted. NotFoundException when it cannot be deleted; a read-only accessor deletes
    // nothing and throws.
    void DeleteKey();
    // NotFoundException when the value is missing or cannot be deleted.
    void DeleteValue(const std::string& name);
    // A binary value; NotFoundException for a missing value or another type.
    std::vector<std::uint8_t> GetBinary(const std::string& name);
    // A QWORD value; NotFoundException for anything else (also for a DWORD).
    std::int64_t GetInt64(const std::string& name);
    std::int64_t GetInt64(const std::string& name, std::int64_t defaultValue);
    // The non-empty texts of a string, expandable string, link or multi-string value, split at
    // its NUL characters; NotFoundException for other types.
    std::vector<std::string> GetMultiString(const std::string& name);
    // The writers throw SystemException "Failed to set registry value" on failure.
    void SetBinary(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void SetInt64(const std::string& name, std::int64_t value);
    // Each text NUL-terminated, then one more NUL; no texts write a single NUL.
    void SetMultiString(const std::string& name, const std::vector<std::string>& values);
    // The value's registry type (REG_SZ is 1, REG_DWORD 4, ...); NotFoundException when missing.
    std::uint32_t GetValueType(const std::string& name);
    // Appends the names of the key's values; NotFoundException when they cannot be listed.
    void GetValueNames(std::vector<std::string>& out);

    using ChangeCallback = std::function<void(WinRegistry&)>;
    // Arms one watch of the key's values and sub-key names (with `watchSubtree`, of everything
    // below the key too) and returns: the callback runs once, on a worker thread of this object,
    // after the next change by any process. Each change needs a new call; the callback may make
    // it. SystemException "can't SetChangeNotify twice" while a watch is pending; deleting the
    // key through this object, or destroying it, ends a pending watch without a call.
    void SetChangeNotify(const ChangeCallback& callback, bool watchSubtree);

private:
    std::unique_ptr<WinRegistryImpl> impl_;
};

}  // namespace Vorn
