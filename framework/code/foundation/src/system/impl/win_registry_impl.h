#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/registry/hive.h"
#include "vorn/registry/key_watch.h"
#include "vorn/system/win_registry.h"
#include "vorn/thread/thread_pool.h"

namespace Vorn {

// Does the work of WinRegistry over the registry store. `key` stands for the open key handle:
// the hive connection and the resolved path, cached from the first operation that needs it.
class WinRegistryImpl {
public:
    WinRegistryImpl(WinRegistry* owner, HKEY root, const std::string& subKey, bool readOnly,
                    bool currentUserHive, bool persistent);
    // Splits "ROOT\\sub\\key" at its first backslash; an unknown root name gives no root.
    static std::unique_ptr<WinRegistryImpl> FromFullPath(WinRegistry* owner,
                                                         const std::string& fullKeyPath,
                                                         bool readOnly, bool currentUserHive,
                                                         bool persistent);
    ~WinRegistryImpl();

    void SetView(std::int32_t view);
    bool ValueExists(const std::string& name);
    bool KeyExists();
    std::int32_t GetInt(const std::string& name);
    std::string GetString(const std::string& name);
    std::string GetStringExpand(const std::string& name);
    void SetString(const std::string& name, const std::string& value);
    void SetStringExpand(const std::string& name, const std::string& value);
    void SetInt(const std::string& name, std::int32_t value);
    void GetSubKeys(std::vector<std::string>& out);
    bool IsReadOnly() const { return readOnly; }
    std::string StoreVersion() const;
    std::vector<std::string> StoreFiles() const;
    void DeleteKey();
    void DeleteValue(const std::string& name);
    std::vector<std::uint8_t> GetBinary(const std::string& name);
    std::int64_t GetInt64(const std::string& name);
    std::vector<std::string> GetMultiString(const std::string& name);
    void SetBinary(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void SetInt64(const std::string& name, std::int64_t value);
    void SetMultiString(const std::string& name, const std::vector<std::string>& values);
    std::uint32_t GetValueType(const std::string& name);
    void GetValueNames(std::vector<std::string>& out);
    void SetChangeNotify(const WinRegistry::ChangeCallback& callback, bool watchSubtree);

private:
    struct OpenKey {
        std::unique_ptr<Registry::Hive> hive;
        Registry::KeyPath path;
    };
    // The hive of one account, standing in for a root handle opened by this object.
    struct UserHiveRoot {
        uid_t uid;
    };

    void Open();
    // Opens the key for reading only, without the exceptions of Open; null when it cannot be.
    std::unique_ptr<OpenKey> OpenForTest() const;
    Registry::HiveFile HiveFileOfRoot() const;
    Registry::KeyPath ResolvedPath() const;
    Registry::Value ReadValue(const std::string& name);
    // The value when it has one of the types; NotFoundException otherwise.
    Registry::Value ReadValueOfType(const std::string& name,
                                    std::initializer_list<std::uint32_t> types);
    void WriteString(const std::string& name, std::uint32_t type, const std::string& value);
    void WriteValue(const std::string& name, const Registry::Value& value);
    // The pool task behind SetChangeNotify.
    void WaitChange(const std::shared_ptr<Registry::KeyWatch>& watch,
                    const WinRegistry::ChangeCallback& callback);
    // Ends a pending watch without its call and lets the worker pool go (key deleted or object
    // destroyed).
    void CloseChangeWatch();
    std::string KeyPathText() const;
    std::string ValuePathText(const std::string& name) const;

    bool closeRoot = false;
    HKEY root;
    std::string subKey;
    std::unique_ptr<OpenKey> key;
    bool readOnly;
    bool currentUserHive;
    bool persistent;
    std::int32_t view = WinRegistry::Default;
    std::unique_ptr<ThreadPool> watchPool;             // made on the first watch
    std::shared_ptr<Registry::KeyWatch> pendingWatch;  // set exactly while a watch is pending
    std::mutex watchMutex;                             // guards the two above
    WinRegistry* owner;
    std::unique_ptr<UserHiveRoot> userHive;
};

}  // namespace Vorn
