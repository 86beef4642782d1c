#include "vorn/registry/hive.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "busy_wait.h"
#include "hive_file_guard.h"
#include "hive_journal.h"
#include "hive_owner_rights.h"
#include "hive_schema.h"
#include "open_hive_files.h"
#include "registry_vfs.h"
#include "sqlite_statement.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

constexpr std::int64_t kRootKey = 0;

// Volatile keys carry the id of the boot that made them; keys of an earlier boot are gone.
// Never destroyed: a hive may still be read at exit, by a thread of a static object (a discovery
// poller) whose destructor stops it only after this value's, when a thread other than the static
// object's maker read the value first.
const std::string& CurrentBootId() {
    static const auto* bootId = new std::string([] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string id;
        std::getline(in, id);
        return id;
    }());
    return *bootId;
}

// The statements of a hive, each prepared once per connection.
constexpr const char* kApplicationId = "PRAGMA application_id";
constexpr const char* kTableCount = "SELECT count(*) FROM sqlite_master";
constexpr const char* kFindChild =
    "SELECT id FROM keys WHERE parent = ?1 AND name = ?2 AND (boot IS NULL OR boot = ?3)";
constexpr const char* kFindStaleChild =
    "SELECT id FROM keys WHERE parent = ?1 AND name = ?2 AND boot IS NOT NULL AND boot <> ?3";
constexpr const char* kInsertKey = "INSERT INTO keys(parent, name, boot) VALUES(?1, ?2, ?3)";
constexpr const char* kSubKeys =
    "SELECT name FROM keys WHERE parent = ?1 AND (boot IS NULL OR boot = ?2) ORDER BY name";
constexpr const char* kGetValue = "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2";
constexpr const char* kValues = "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name";
// A new value takes the spelling given; an existing one keeps its name as first written.
constexpr const char* kSetValue =
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kDeleteValue = "DELETE FROM vals WHERE key = ?1 AND name = ?2";
constexpr const char* kDeleteSubtreeValues =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON "
    "keys.parent = sub.id) DELETE FROM vals WHERE key IN sub";
constexpr const char* kDeleteSubtreeKeys =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON "
    "keys.parent = sub.id) DELETE FROM keys WHERE id IN sub";

}  // namespace

struct Hive::Database {
    std::string file;
    std::optional<AccountRights> actAs;  // whose file rights the hive's files are used with
    sqlite3* db = nullptr;               // null for a hive whose file does not exist yet
    bool counted = false;  // told to OpenHiveFiles, which keeps looks from dropping its locks
    BusyWait busyWait;
    std::unique_ptr<StatementCache> statements;  // goes before the connection closes

    // The key looked up last, and the hive's data version its id was found or confirmed in. The
    // version changes with every commit to the hive, this connection's or any other's, so while
    // it stays the same the id still names that key; a key deleted or made again elsewhere
    // changes it.
    struct ResolvedKey {
        KeyPath path;
        std::int64_t id = kRootKey;
        unsigned int dataVersion = 0;
    };
    std::optional<ResolvedKey> lastKey;

    ~Database() {
        try {
            const HiveOwnerRights rights(actAs);
            Close();
        } catch (const RegistryError&) {
            // The files are let go of even without the owner's rights; the close writes nothing
            // (no checkpoint at a close, see Hive::Open).
            Close();
        }
    }

    void Close() {
        statements.reset();
        sqlite3_close_v2(db);
        db = nullptr;
        if (counted) {
            OpenHiveFiles::Closed(file);
            counted = false;
        }
    }

    // The data version as of the read transaction this connection ran last or runs now.
    unsigned int DataVersion() {
        unsigned int version = 0;
        const int result = sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
        if (result != SQLITE_OK) {
            ThrowDatabaseError(db, result, file);
        }
        return version;
    }

    std::int64_t QueryInteger(const char* sql) {
        auto query = statements->Use(sql);
        query->Step();
        return query->Integer(0);
    }

    enum class Content { Hive, Empty, Foreign };

    // Both looks in one read transaction, so that a hive another process is making right now
    // is seen either whole or not at all.
    Content Inspect() {
        Transaction reading(*statements, false);
        if (QueryInteger(kApplicationId) == kHiveApplicationId) {
            return Content::Hive;
        }
        return QueryInteger(kTableCount) != 0 ? Content::Foreign : Content::Empty;
    }

    // A new file gets the schema; any other file must already be a hive. Only a hive's journal
    // is set up, so that another database handed in by mistake is left as it is.
    void PrepareSchema(bool writable) {
        const Content content = Inspect();
        if (content == Content::Foreign) {
            throw RegistryError(ErrorKind::Corrupt, "not a registry hive: " + file);
        }
        if (content == Content::Empty && !writable) {
            Close();
            return;
        }
        // Before the schema is made, so that a new hive starts in the log.
        PrepareJournal(db, writable);
        if (content == Content::Hive) {
            return;
        }
        Transaction transaction(*statements, true);
        if (QueryInteger(kApplicationId) != kHiveApplicationId) {
            if (QueryInteger(kTableCount) != 0) {
                throw RegistryError(ErrorKind::Corrupt, "not a registry hive: " + file);
            }
            const int result = sqlite3_exec(db, kHiveSchema, nullptr, nullptr, nullptr);
            if (result != SQLITE_OK) {
                ThrowDatabaseError(db, result, file);
            }
        }
        transaction.Commit();
    }

    std::optional<std::int64_t> FindChild(std::int64_t parent, const std::string& name) {
        auto query = statements->Use(kFindChild);
        query->Bind(1, parent).Bind(2, name).Bind(3, CurrentBootId());
        if (!query->Step()) {
            return std::nullopt;
        }
        return query->Integer(0);
    }

    // Looks the key up level by level, within the caller's transaction, and remembers its id.
    std::optional<std::int64_t> FindKey(const KeyPath& key) {
        if (key.empty()) {
            return kRootKey;
        }
        if (db == nullptr) {
            return std::nullopt;
        }
        std::int64_t id = kRootKey;
        for (const auto& name : key) {
            const auto child = FindChild(id, name);
            if (!child) {
                return std::nullopt;
            }
            id = *child;
        }
        lastKey = ResolvedKey{key, id, DataVersion()};
        return id;
    }

    std::int64_t RequireKey(const KeyPath& key) {
        const auto id = FindKey(key);
        if (!id) {
            throw RegistryError(ErrorKind::NotFound, "registry key not found: " + JoinKeyPath(key));
        }
        return *id;
    }

    // Whether `key` is the key looked up last, with nothing committed to the hive since.
    bool StillResolved(const KeyPath& key) {
        return lastKey && lastKey->path == key && DataVersion() == lastKey->dataVersion;
    }

    // Calls `read` with the key's id and returns what it gives; NotFound when the key is
    // missing. Where the key is the one looked up last, `read` runs alone, one statement in a
    // read of its own, and the data version it saw tells whether the id was still good; else
    // the key is looked up with `read` in one read transaction.
    template <typename Read>
    auto ReadKey(const KeyPath& key, Read&& read) -> decltype(read(kRootKey)) {
        if (key.empty()) {
            return read(kRootKey);
        }
        if (lastKey && lastKey->path == key) {
            auto result = read(lastKey->id);
            if (DataVersion() == lastKey->dataVersion) {
                return result;
            }
        }
        Transaction reading(*statements, false);
        auto result = read(RequireKey(key));
        reading.Commit();
        return result;
    }

    // Runs `write` in an immediate transaction with the key's id, NotFound when the key is
    // missing. A write that keeps every key where it is leaves the key looked up last good.
    template <typename Write>
    auto WriteKey(const KeyPath& key, Write&& write) -> decltype(write(kRootKey)) {
        RequireWritable();
        Transaction transaction(*statements, true);
        const unsigned int before = DataVersion();
        const std::int64_t id = key.empty()          ? kRootKey
                                : StillResolved(key) ? lastKey->id
                                                     : RequireKey(key);
        const bool stillGood = lastKey && lastKey->dataVersion == before;
        auto result = write(id);
        transaction.Commit();
        if (stillGood) {
            lastKey->dataVersion = DataVersion();
        }
        return result;
    }

    void DeleteSubtree(std::int64_t id) {
        statements->Use(kDeleteSubtreeValues)->Bind(1, id).Step();
        statements->Use(kDeleteSubtreeKeys)->Bind(1, id).Step();
    }

    // Removes a same-named key left over from an earlier boot, which blocks the name.
    void DropStaleChild(std::int64_t parent, const std::string& name) {
        std::optional<std::int64_t> stale;
        {
            auto query = statements->Use(kFindStaleChild);
            query->Bind(1, parent).Bind(2, name).Bind(3, CurrentBootId());
            if (query->Step()) {
                stale = query->Integer(0);
            }
        }
        if (stale) {
            DeleteSubtree(*stale);
        }
    }

    std::int64_t CreateChild(std::int64_t parent, const std::string& name, bool persistent) {
        DropStaleChild(parent, name);
        auto insert = statements->Use(kInsertKey);
        insert->Bind(1, parent).Bind(2, name);
        if (persistent) {
            insert->BindNull(3);
        } else {
            insert->Bind(3, CurrentBootId());
        }
        insert->Step();
        return sqlite3_last_insert_rowid(db);
    }

    void RequireWritable() {
        if (db == nullptr) {
            throw RegistryError(ErrorKind::AccessDenied,
                                "registry hive is open for reading: " + file);
        }
    }
};

Hive::Hive(std::unique_ptr<Database> database) : database_(std::move(database)) {}

Hive::~Hive() = default;

std::unique_ptr<Hive> Hive::Open(const HiveFile& file, Access access) {
    const bool writable = access == Access::ReadWrite;
    if (writable) {
        MakeAccountFolder(file);
    }
    const HiveOwnerRights rights(file.actAs);
    auto database = std::make_unique<Database>();
    database->file = file.path;
    database->actAs = file.actAs;
    bool exists = CheckHiveFileTrusted(file);
    if (!exists && writable) {
        CreateHiveFile(file);
        exists = CheckHiveFileTrusted(file);
    }
    if (!exists) {
        return std::unique_ptr<Hive>(new Hive(std::move(database)));
    }
    const int flags =
        (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
    OpenHiveFiles::Opened(file.path);
    database->counted = true;
    const int result = sqlite3_open_v2(file.path.c_str(), &database->db, flags, RegistryVfsName());
    if (result != SQLITE_OK) {
        const bool denied = (result & 0xFF) == SQLITE_CANTOPEN &&
                            faccessat(AT_FDCWD, file.path.c_str(), writable ? R_OK | W_OK : R_OK,
                                      AT_EACCESS) != 0 &&
                            errno == EACCES;
        ThrowDatabaseError(database->db, denied ? SQLITE_PERM : result, file.path);
    }
    // No close writes: the last connection's checkpoint at its close would copy the log into the
    // file and remove the log by its path, also for a file that proves to be no hive and for a
    // connection let go of without its owner's rights. The log is copied back by the commit that
    // grows it past SQLite's automatic checkpoint instead (PrepareJournal), inside the owner's
    // rights.
    sqlite3_db_config(database->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    database->busyWait.Install(database->db);
    database->statements = std::make_unique<StatementCache>(database->db, database->file);
    database->PrepareSchema(writable);
    return std::unique_ptr<Hive>(new Hive(std::move(database)));
}

const std::string& Hive::FilePath() const {
    return database_->file;
}

bool Hive::KeyExists(const KeyPath& key) const {
    const HiveOwnerRights rights(database_->actAs);
    if (key.empty()) {
        return true;
    }
    if (database_->db == nullptr) {
        return false;
    }
    Transaction transaction(*database_->statements, false);
    return database_->FindKey(key).has_value();
}

void Hive::CreateKey(const KeyPath& key, bool persistent) {
    const HiveOwnerRights rights(database_->actAs);
    database_->RequireWritable();
    Transaction transaction(*database_->statements, true);
    std::int64_t id = kRootKey;
    for (const auto& name : key) {
        const auto child = database_->FindChild(id, name);
        id = child ? *child : database_->CreateChild(id, name, persistent);
    }
    transaction.Commit();
}

std::optional<Value> Hive::GetValue(const KeyPath& key, const std::string& name) const {
    const HiveOwnerRights rights(database_->actAs);
    CheckValueName(name);
    if (database_->db == nullptr) {
        database_->RequireKey(key);
        return std::nullopt;
    }
    return database_->ReadKey(key, [&](std::int64_t id) -> std::optional<Value> {
        auto query = database_->statements->Use(kGetValue);
        query->Bind(1, id).Bind(2, name);
        if (!query->Step()) {
            return std::nullopt;
        }
        return Value{static_cast<std::uint32_t>(query->Integer(0)), query->Blob(1)};
    });
}

void Hive::SetValue(const KeyPath& key, const std::string& name, const Value& value) {
    const HiveOwnerRights rights(database_->actAs);
    CheckValueName(name);
    database_->WriteKey(key, [&](std::int64_t id) {
        database_->statements->Use(kSetValue)
            ->Bind(1, id)
            .Bind(2, name)
            .Bind(3, static_cast<std::int64_t>(value.type))
            .BindBlob(4, value.data)
            .Step();
        return true;
    });
}

std::vector<std::string> Hive::SubKeys(const KeyPath& key) const {
    const HiveOwnerRights rights(database_->actAs);
    if (database_->db == nullptr) {
        database_->RequireKey(key);
        return {};
    }
    return database_->ReadKey(key, [&](std::int64_t id) {
        std::vector<std::string> names;
        auto query = database_->statements->Use(kSubKeys);
        query->Bind(1, id).Bind(2, CurrentBootId());
        while (query->Step()) {
            names.push_back(query->Text(0));
        }
        return names;
    });
}

std::vector<NamedValue> Hive::Values(const KeyPath& key) const {
    const HiveOwnerRights rights(database_->actAs);
    if (database_->db == nullptr) {
        database_->RequireKey(key);
        return {};
    }
    return database_->ReadKey(key, [&](std::int64_t id) {
        std::vector<NamedValue> values;
        auto query = database_->statements->Use(kValues);
        query->Bind(1, id);
        while (query->Step()) {
            values.push_back({query->Text(0), Value{static_cast<std::uint32_t>(query->Integer(1)),
                                                    query->Blob(2)}});
        }
        return values;
    });
}

bool Hive::DeleteValue(const KeyPath& key, const std::string& name) {
    const HiveOwnerRights rights(database_->actAs);
    CheckValueName(name);
    return database_->WriteKey(key, [&](std::int64_t id) {
        database_->statements->Use(kDeleteValue)->Bind(1, id).Bind(2, name).Step();
        return sqlite3_changes(database_->db) > 0;
    });
}

bool Hive::DeleteKey(const KeyPath& key) {
    const HiveOwnerRights rights(database_->actAs);
    if (key.empty()) {
        throw RegistryError(ErrorKind::InvalidName, "the root of a hive cannot be deleted");
    }
    database_->RequireWritable();
    Transaction transaction(*database_->statements, true);
    const auto id = database_->FindKey(key);
    if (id) {
        database_->DeleteSubtree(*id);
    }
    transaction.Commit();
    // Keys below it, the one looked up last among them, are gone; the commit also moved the
    // data version past every id remembered.
    database_->lastKey.reset();
    return id.has_value();
}

}  // namespace Vorn::Registry
