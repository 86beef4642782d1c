/*
 * Carries out the operations of one registry key against a hive file picked from its root. Open
 * resolves the path and connects on first need, and the cached `key` then serves later reads and
 * writes until DeleteKey or destruction drops it. Typed getters go through ReadValue and typed
 * setters through WriteValue, which turn store errors into this library's exceptions; the
 * existence tests answer false instead. A change watch runs on a worker thread and shares
 * `watchPool` and `pendingWatch` with the caller under `watchMutex`, so it has to be closed before
 * the object's other state goes.
 */
#include "system/impl/win_registry_impl.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "system/impl/environment_references.h"
#include "vorn/foundation/exception.h"
#include "vorn/registry/hive_version.h"
#include "vorn/registry/registry_error.h"
#include "vorn/string/byte_buffer.h"
#include "vorn/system/desktop_session.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace {

// Compares the handle's numeric value, without dereferencing it. A handle that is not one of the
// predefined constants, such as the address stored for an opened user hive, gives "(UNKNOWN)".
const char* RootName(HKEY root) {
    switch (reinterpret_cast<std::uintptr_t>(root)) {
        case RegistryRoots::kClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RegistryRoots::kCurrentUser:
            return "HKEY_CURRENT_USER";
        case RegistryRoots::kLocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegistryRoots::kUsers:
            return "HKEY_USERS";
        case RegistryRoots::kPerformanceData:
            return "HKEY_PERFORMANCE_DATA";
        case RegistryRoots::kCurrentConfig:
            return "HKEY_CURRENT_CONFIG";
        default:
            return "(UNKNOWN)";
    }
}

// The user in front of the machine (FindDesktopSession).
uid_t LoggedOnUserOr(uid_t fallback) {
    // An absent session is an ordinary result here, for instance on a machine where nobody is
    // logged on, and yields the fallback.
    const auto session = FindDesktopSession();
    return session ? session->userId : fallback;
}

// Reasons other than a missing key are added to the key path, so that a damaged or untrusted
// hive does not look like an empty one.
std::string WithReason(const std::string& keyPath, const Registry::RegistryError& error) {
    if (error.Kind() == Registry::ErrorKind::NotFound) {
        return keyPath;
    }
    return keyPath + " (" + error.what() + ")";
}

// Inverse of RootName, searched through that same function so that the two spellings cannot drift
// apart. The match is exact and case-sensitive: "HKLM" or "hkey_users" gives null.
HKEY RootNamed(const std::string& name) {
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_CONFIG, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                      HKEY_USERS, HKEY_PERFORMANCE_DATA}) {
        if (name == RootName(root)) {
            return root;
        }
    }
    return nullptr;
}

// One UTF-16 zero code unit. The size is given explicitly because a length taken from the text
// would stop at the first zero byte.
const ByteSlice kNulUnit{reinterpret_cast<const std::uint8_t*>("\0\0"), 2};

}  // namespace

std::unique_ptr<WinRegistryImpl> WinRegistryImpl::FromFullPath(WinRegistry* owner,
                                                               const std::string& fullKeyPath,
                                                               bool readOnly, bool currentUserHive,
                                                               bool persistent) {
    // "HKEY_LOCAL_MACHINE\Software\App" gives the root name before the first backslash and the sub
    // key "Software\App". Without a backslash, find returns npos, so the first substr takes the
    // whole text as root name and the sub key stays empty.
    const std::size_t split = fullKeyPath.find('\\');
    const std::string rootName = fullKeyPath.substr(0, split);
    const std::string subKey =
        split == std::string::npos ? std::string() : fullKeyPath.substr(split + 1);
    return std::make_unique<WinRegistryImpl>(owner, RootNamed(rootName), subKey, readOnly,
                                             currentUserHive, persistent);
}

// Touches no hive: a missing key or an unusable root shows up at the first operation, not here.
WinRegistryImpl::WinRegistryImpl(WinRegistry* owner, HKEY root, const std::string& subKey,
                                 bool readOnly, bool currentUserHive, bool persistent)
    : root(root),
      subKey(subKey),
      readOnly(readOnly),
      currentUserHive(currentUserHive),
      persistent(persistent),
      owner(owner) {
    if (root == HKEY_CURRENT_USER && currentUserHive) {
        // A process of root reaches the hive of the user logged on; any other process, or root
        // when nobody is logged on, gets the hive of its own account.
        const uid_t self = geteuid();
        userHive =
            std::make_unique<UserHiveRoot>(UserHiveRoot{self == 0 ? LoggedOnUserOr(0) : self});
        // The address of the UserHiveRoot serves as the root handle, and HiveFileOfRoot recognizes
        // it by comparing pointers. `this->` is needed because the parameter hides the member.
        this->root = reinterpret_cast<HKEY>(userHive.get());
        closeRoot = true;
    }
}

// The watch goes first, because its worker uses this object's members. When the destructor runs
// inside the callback, on the worker itself, there is no join, which works because WaitChange
// touches nothing of the object after the callback.
WinRegistryImpl::~WinRegistryImpl() {
    CloseChangeWatch();
    key.reset();
    if (closeRoot) {
        userHive.reset();
    }
}

// Affects only keys opened later: a cached key keeps the path it was resolved with, so the view
// has to be set before the first operation.
void WinRegistryImpl::SetView(std::int32_t newView) {
    view = newView;
}

// Maps the root to the file that stores it. HKEY_CURRENT_USER without an opened user hive follows
// the effective user at the time of the call. Other roots, and the null root of an unknown name,
// end in the exception; its NotFound kind makes WithReason leave the key path bare.
Registry::HiveFile WinRegistryImpl::HiveFileOfRoot() const {
    if (userHive && root == reinterpret_cast<HKEY>(userHive.get())) {
        return Registry::UserHiveFile(userHive->uid);
    }
    if (root == HKEY_LOCAL_MACHINE) {
        return Registry::MachineHiveFile();
    }
    if (root == HKEY_CURRENT_USER) {
        return Registry::UserHiveFile(geteuid());
    }
    throw Registry::RegistryError(Registry::ErrorKind::NotFound,
                                  "this registry root is not kept on this system");
}

std::string WinRegistryImpl::StoreVersion() const {
    try {
        return Registry::HiveVersion(HiveFileOfRoot());
    } catch (const Registry::RegistryError&) {
        return "";  // a root kept nowhere: nothing to compare
    }
}

std::vector<std::string> WinRegistryImpl::StoreFiles() const {
    try {
        return Registry::HiveWriteFiles(HiveFileOfRoot());
    } catch (const Registry::RegistryError&) {
        return {};
    }
}

// The view matters for the machine root alone; under other roots the path is the parsed sub key
// whatever the view.
Registry::KeyPath WinRegistryImpl::ResolvedPath() const {
    Registry::KeyPath path = Registry::ParseKeyPath(subKey);
    if (root == HKEY_LOCAL_MACHINE && view == WinRegistry::Registry32) {
        path = Registry::RedirectTo32BitView(std::move(path));
    }
    return path;
}

// Does nothing once a key is cached. Otherwise a read-only object requires the key to exist, while
// a writable one creates it, so even a getter on a writable object can add the key to the store.
void WinRegistryImpl::Open() {
    if (key) {
        return;
    }
    try {
        auto opened = std::make_unique<OpenKey>();
        opened->path = ResolvedPath();
        if (readOnly) {
            opened->hive = Registry::Hive::Open(HiveFileOfRoot(), Registry::Access::Read);
            if (!opened->hive->KeyExists(opened->path)) {
                VORN_THROW(NotFoundException, "Cannot open registry key: ", KeyPathText());
            }
        } else {
            opened->hive = Registry::Hive::Open(HiveFileOfRoot(), Registry::Access::ReadWrite);
            opened->hive->CreateKey(opened->path, persistent);
        }
        // Cached only after every step has succeeded. A failure leaves `key` empty, and the next
        // operation tries again from the start.
        key = std::move(opened);
    } catch (const Registry::RegistryError& error) {
        if (readOnly) {
            VORN_THROW(NotFoundException,
                       "Cannot open registry key: ", WithReason(KeyPathText(), error));
        }
        VORN_THROW(SystemException, "Cannot open registry key: ", WithReason(KeyPathText(), error),
                   0);
    }
}

// Creates nothing and caches nothing; the caller decides whether to keep the result. A missing key
// and a store error both come back as null.
std::unique_ptr<WinRegistryImpl::OpenKey> WinRegistryImpl::OpenForTest() const {
    try {
        auto opened = std::make_unique<OpenKey>();
        opened->path = ResolvedPath();
        opened->hive = Registry::Hive::Open(HiveFileOfRoot(), Registry::Access::Read);
        if (!opened->hive->KeyExists(opened->path)) {
            return nullptr;
        }
        return opened;
    } catch (const Registry::RegistryError&) {
        return nullptr;
    }
}

// A cached key answers true without another look at the store.
bool WinRegistryImpl::KeyExists() {
    if (key) {
        return true;
    }
    auto opened = OpenForTest();
    if (!opened) {
        return false;
    }
    // A writable object must not keep a read-only handle as its key.
    if (readOnly) {
        key = std::move(opened);
    }
    return true;
}

// Works on the cached key or on a temporary read-only one, so that asking for a value does not
// create the key as Open could. A missing key, a missing value and a store error all give false.
bool WinRegistryImpl::ValueExists(const std::string& name) {
    std::unique_ptr<OpenKey> opened;
    OpenKey* target = key.get();
    if (target == nullptr) {
        opened = OpenForTest();
        if (!opened) {
            return false;
        }
        target = opened.get();
    }
    bool exists = false;
    try {
        exists = target->hive->GetValue(target->path, name).has_value();
    } catch (const Registry::RegistryError&) {
        exists = false;
    }
    // Keeping the handle spares a read-only object a second opening. The look-up through `target`
    // is finished by now.
    if (opened && readOnly) {
        key = std::move(opened);
    }
    return exists;
}

// The common path of the typed getters. Open stands outside the try block, so its failures keep
// their own message about the key, while failures after it name the value.
Registry::Value WinRegistryImpl::ReadValue(const std::string& name) {
    Open();
    try {
        if (auto value = key->hive->GetValue(key->path, name)) {
            return *value;
        }
    } catch (const Registry::RegistryError&) {
        // missing key, damaged hive: reported as a missing value below
    }
    VORN_THROW(NotFoundException, ValuePathText(name));
}

std::int32_t WinRegistryImpl::GetInt(const std::string& name) {
    const auto number = Registry::ReadDword(ReadValue(name));
    if (!number) {
        VORN_THROW(NotFoundException, ValuePathText(name));
    }
    // The bits are kept, so a stored 0xFFFFFFFF reads as -1; SetInt makes the opposite conversion.
    return static_cast<std::int32_t>(*number);
}

std::string WinRegistryImpl::GetString(const std::string& name) {
    const Registry::Value value = ReadValue(name);
    if (!Registry::IsStringType(value.type)) {
        VORN_THROW(NotFoundException, ValuePathText(name));
    }
    return Registry::DecodeUtf16Le(value.data.data(), value.data.size());
}

// Expands whatever GetString accepts, not just values stored as expandable, and leaves the stored
// text as it is.
std::string WinRegistryImpl::GetStringExpand(const std::string& name) {
    return ExpandEnvironmentReferences(GetString(name));
}

void WinRegistryImpl::WriteString(const std::string& name, std::uint32_t type,
                                  const std::string& value) {
    WriteValue(name, Registry::MakeStringValue(type, value));
}

// The common path of the typed setters. A read-only object falls through to the same exception as
// a failed write; if its key is missing, Open throws NotFoundException before that.
void WinRegistryImpl::WriteValue(const std::string& name, const Registry::Value& value) {
    Open();
    try {
        if (!readOnly) {
            key->hive->SetValue(key->path, name, value);
            return;
        }
    } catch (const Registry::RegistryError&) {
        // reported below
    }
    VORN_THROW(SystemException, "Failed to set registry value", ValuePathText(name), 0);
}

void WinRegistryImpl::SetString(const std::string& name, const std::string& value) {
    WriteString(name, Registry::kTypeSz, value);
}

void WinRegistryImpl::SetStringExpand(const std::string& name, const std::string& value) {
    WriteString(name, Registry::kTypeExpandSz, value);
}

void WinRegistryImpl::SetInt(const std::string& name, std::int32_t value) {
    WriteValue(name, Registry::MakeDwordValue(static_cast<std::uint32_t>(value)));
}

void WinRegistryImpl::DeleteKey() {
    Open();
    if (readOnly) {
        VORN_THROW(NotFoundException, KeyPathText() + " (opened read-only)");
    }
    // Closed before the deletion, so that this object's own delete does not trigger its callback.
    CloseChangeWatch();
    try {
        const bool deleted = key->hive->DeleteKey(key->path);
        // The handle is dropped whether or not something was deleted, so a later operation has to
        // open the key anew.
        key.reset();
        if (deleted) {
            return;
        }
        VORN_THROW(NotFoundException, KeyPathText());
    } catch (const Registry::RegistryError& error) {
        key.reset();
        VORN_THROW(NotFoundException, WithReason(KeyPathText(), error));
    }
}

void WinRegistryImpl::DeleteValue(const std::string& name) {
    Open();
    bool deleted = false;
    try {
        // The read-only test comes first and keeps DeleteValue from being called at all; the
        // refusal is then reported like a missing value.
        deleted = !readOnly && key->hive->DeleteValue(key->path, name);
    } catch (const Registry::RegistryError&) {
        deleted = false;
    }
    if (!deleted) {
        VORN_THROW(NotFoundException, ValuePathText(name));
    }
}

Registry::Value WinRegistryImpl::ReadValueOfType(const std::string& name,
                                                 std::initializer_list<std::uint32_t> types) {
    Registry::Value value = ReadValue(name);
    for (std::uint32_t type : types) {
        if (value.type == type) {
            return value;
        }
    }
    VORN_THROW(NotFoundException, ValuePathText(name));
}

std::vector<std::uint8_t> WinRegistryImpl::GetBinary(const std::string& name) {
    return ReadValueOfType(name, {Registry::kTypeBinary}).data;
}

std::int64_t WinRegistryImpl::GetInt64(const std::string& name) {
    // The type is checked before the content. Data that ReadQword cannot turn into a number is
    // reported like a missing value.
    const auto number = Registry::ReadQword(ReadValueOfType(name, {Registry::kTypeQword}));
    if (!number) {
        VORN_THROW(NotFoundException, ValuePathText(name));
    }
    return static_cast<std::int64_t>(*number);
}

// Also accepts the single-string types, whose text passes through the same splitting.
std::vector<std::string> WinRegistryImpl::GetMultiString(const std::string& name) {
    const Registry::Value value = ReadValueOfType(
        name,
        {Registry::kTypeSz, Registry::kTypeExpandSz, Registry::kTypeLink, Registry::kTypeMultiSz});
    std::vector<std::string> texts;
    if (value.data.empty()) {
        return texts;
    }
    const ByteBuffer data = MakeByteBuffer(value.data);
    // Units are two bytes wide, so separators belong at even offsets: in 41 00 00 00, the letter A
    // and its terminator, a match at offset 1 would cut the letter in half.
    for (const ByteSlice& piece : SplitBytes(data, kNulUnit, 2)) {
        texts.push_back(Registry::DecodeUtf16Le(piece.data, piece.size));
    }
    return texts;
}

void WinRegistryImpl::SetBinary(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteValue(name, Registry::Value{Registry::kTypeBinary, bytes});
}

void WinRegistryImpl::SetInt64(const std::string& name, std::int64_t value) {
    WriteValue(name, Registry::MakeQwordValue(static_cast<std::uint64_t>(value)));
}

void WinRegistryImpl::SetMultiString(const std::string& name,
                                     const std::vector<std::string>& values) {
    // An empty list is stored as a single zero unit, which is the list's end mark alone.
    Registry::Value value{Registry::kTypeMultiSz, {0, 0}};
    if (!values.empty()) {
        std::vector<std::vector<std::uint8_t>> encoded;
        std::vector<ByteSlice> pieces;
        try {
            // Everything is encoded before anything is written, so a text that cannot be encoded
            // leaves the stored value unchanged. `encoded` also has to outlive `pieces`, whose
            // slices point into it.
            for (const std::string& text : values) {
                encoded.push_back(Registry::EncodeUtf16Le(text, true));
            }
        } catch (const Registry::RegistryError&) {
            VORN_THROW(SystemException, "Failed to set registry value", ValuePathText(name), 0);
        }
        for (const auto& bytes : encoded) {
            // Each text without its terminator: the separator stands between two texts.
            pieces.push_back(ByteSlice{bytes.data(), static_cast<std::uint32_t>(bytes.size() - 2)});
        }
        // For "a" and "b" the pieces 61 00 and 62 00 join to 61 00 00 00 62 00, and the four zero
        // bytes added next complete the value at ten bytes.
        value.data = ToVector(JoinBytes(pieces, kNulUnit));
        value.data.insert(value.data.end(), {0, 0, 0, 0});  // the last text's NUL, then the end
    }
    WriteValue(name, value);
}

std::uint32_t WinRegistryImpl::GetValueType(const std::string& name) {
    return ReadValue(name).type;
}

// Appends to `out` without clearing it. A failed listing throws here, whereas GetSubKeys leaves
// `out` as it was.
void WinRegistryImpl::GetValueNames(std::vector<std::string>& out) {
    Open();
    try {
        for (const auto& value : key->hive->Values(key->path)) {
            out.push_back(value.name);
        }
    } catch (const Registry::RegistryError& error) {
        VORN_THROW(NotFoundException, "Cannot list the values of ",
                   WithReason(KeyPathText(), error));
    }
}

void WinRegistryImpl::GetSubKeys(std::vector<std::string>& out) {
    Open();
    try {
        const auto names = key->hive->SubKeys(key->path);
        out.insert(out.end(), names.begin(), names.end());
    } catch (const Registry::RegistryError&) {
        // the key information cannot be read: nothing appended
    }
}

// Arms one notification, not a series: after a change the watch is used up and the caller has to
// set another, which it may do from within the callback.
void WinRegistryImpl::SetChangeNotify(const WinRegistry::ChangeCallback& callback,
                                      bool watchSubtree) {
    std::lock_guard<std::mutex> hold(watchMutex);
    if (pendingWatch) {
        VORN_THROW(SystemException, "can't SetChangeNotify twice", 0);
    }
    Open();
    std::shared_ptr<Registry::KeyWatch> watch;
    try {
        // Made here rather than on the worker, so that a change right after the return counts.
        watch = std::make_shared<Registry::KeyWatch>(HiveFileOfRoot(), key->path, watchSubtree);
    } catch (const Registry::RegistryError& error) {
        VORN_THROW(SystemException, "Cannot watch registry key", WithReason(KeyPathText(), error),
                   0);
    }
    if (!watchPool) {
        watchPool = std::make_unique<ThreadPool>(1, true,
                                                 std::max(1u, std::thread::hardware_concurrency()));
    }
    // Set before the task is posted and under the lock, so the worker cannot clear it too early.
    // The task holds its own reference, which keeps the watch alive when CloseChangeWatch drops
    // this one.
    pendingWatch = watch;
    watchPool->Post([this, watch, callback] { WaitChange(watch, callback); });
}

void WinRegistryImpl::WaitChange(const std::shared_ptr<Registry::KeyWatch>& watch,
                                 const WinRegistry::ChangeCallback& callback) {
    SetCurrentThreadName(KeyPathText() + "-WaitChange");
    // Waits without the lock; otherwise CloseChangeWatch could not get in to cancel the wait.
    const auto outcome = watch->Wait();
    {
        std::lock_guard<std::mutex> hold(watchMutex);
        // Compared first, because CloseChangeWatch may have cleared the member already, and a
        // watch armed since then must stay.
        if (pendingWatch == watch) {
            pendingWatch.reset();  // a new watch may be armed from here on
        }
        // Closed meanwhile: the object is going away or its key was deleted.
        if (outcome != Registry::KeyWatch::Outcome::Changed || watch->IsCancelled()) {
            return;
        }
    }
    // The last use of this object: the callback may destroy it.
    if (callback) {
        // Called after the lock is released, since a callback that sets a new watch or destroys
        // the object takes `watchMutex` again, and that mutex is not recursive.
        callback(*owner);
    }
}

void WinRegistryImpl::CloseChangeWatch() {
    std::unique_ptr<ThreadPool> pool;
    {
        std::lock_guard<std::mutex> hold(watchMutex);
        if (pendingWatch) {
            pendingWatch->Cancel();
            pendingWatch.reset();
        }
        // Moved out under the lock but destroyed after it: the worker needs `watchMutex` to
        // finish, so joining it while holding the lock would deadlock. A later SetChangeNotify
        // makes a new pool.
        pool = std::move(watchPool);
    }
    // Joins the worker (waiting for a callback that runs), or, from the worker itself, lets it
    // finish on its own.
    pool.reset();
}

// Shows the sub key as it was passed in, without the 32-bit redirection.
std::string WinRegistryImpl::KeyPathText() const {
    return std::string(RootName(root)) + "\\" + subKey;
}

// An empty name means the key's default value, which is shown as the key path alone.
std::string WinRegistryImpl::ValuePathText(const std::string& name) const {
    return name.empty() ? KeyPathText() : KeyPathText() + "\\" + name;
}

}  // namespace Vorn
