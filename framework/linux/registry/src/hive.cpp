#include "vorn/registry/hive.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "busy_wait.h"
#include "hive_file_guard.h"
#include "hive_journal.h"
#include "hive_schema.h"
#include "open_hive_files.h"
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

constexpr const char* kSubtree =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON "
    "keys.parent = sub.id) ";

}  // namespace

struct Hive::Database {
    std::string file;
    sqlite3* db = nullptr;  // null for a hive whose file does not exist yet
    bool counted = false;   // told to OpenHiveFiles, which keeps looks from dropping its locks
    BusyWait busyWait;

    ~Database() {
        sqlite3_close_v2(db);
        if (counted) {
            OpenHiveFiles::Closed(file);
        }
    }

    std::int64_t ApplicationId() {
        Statement query(db, "PRAGMA application_id", file);
        query.Step();
        return query.Integer(0);
    }

    bool HasTables() {
        Statement query(db, "SELECT count(*) FROM sqlite_master", file);
        query.Step();
        return query.Integer(0) != 0;
    }

    enum class Content { Hive, Empty, Foreign };

    // Both looks in one read transaction, so that a hive another process is making right now
    // is seen either whole or not at all.
    Content Inspect() {
        Transaction reading(db, false, file);
        if (ApplicationId() == kHiveApplicationId) {
            return Content::Hive;
        }
        return HasTables() ? Content::Foreign : Content::Empty;
    }

    // A new file gets the schema; any other file must already be a hive. Only a hive's journal
    // is set up, so that another database handed in by mistake is left as it is.
    void PrepareSchema(bool writable) {
        const Content content = Inspect();
        if (content == Content::Foreign) {
            throw RegistryError(ErrorKind::Corrupt, "not a registry hive: " + file);
        }
        if (content == Content::Empty && !writable) {
            sqlite3_close_v2(db);
            db = nullptr;
            return;
        }
        // Before the schema is made, so that a new hive starts in the log.
        PrepareJournal(db, writable);
        if (content == Content::Hive) {
            return;
        }
        Transaction transaction(db, true, file);
        if (ApplicationId() != kHiveApplicationId) {
            if (HasTables()) {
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
        Statement query(db,
                        "SELECT id FROM keys WHERE parent = ?1 AND name = ?2 AND "
                        "(boot IS NULL OR boot = ?3)",
                        file);
        query.Bind(1, parent).Bind(2, name).Bind(3, CurrentBootId());
        if (!query.Step()) {
            return std::nullopt;
        }
        return query.Integer(0);
    }

    std::optional<std::int64_t> FindKey(const KeyPath& key) {
        std::int64_t id = kRootKey;
        for (const auto& name : key) {
            if (db == nullptr) {
                return std::nullopt;
            }
            const auto child = FindChild(id, name);
            if (!child) {
                return std::nullopt;
            }
            id = *child;
        }
        return id;
    }

    std::int64_t RequireKey(const KeyPath& key) {
        const auto id = FindKey(key);
        if (!id) {
            throw RegistryError(ErrorKind::NotFound, "registry key not found: " + JoinKeyPath(key));
        }
        return *id;
    }

    void DeleteSubtree(std::int64_t id) {
        Statement values(db, (std::string(kSubtree) + "DELETE FROM vals WHERE key IN sub").c_str(),
                         file);
        values.Bind(1, id).Step();
        Statement keys(db, (std::string(kSubtree) + "DELETE FROM keys WHERE id IN sub").c_str(),
                       file);
        keys.Bind(1, id).Step();
    }

    // Removes a same-named key left over from an earlier boot, which blocks the name.
    void DropStaleChild(std::int64_t parent, const std::string& name) {
        Statement query(db,
                        "SELECT id FROM keys WHERE parent = ?1 AND name = ?2 AND boot IS NOT NULL "
                        "AND boot <> ?3",
                        file);
        query.Bind(1, parent).Bind(2, name).Bind(3, CurrentBootId());
        if (query.Step()) {
            DeleteSubtree(query.Integer(0));
        }
    }

    std::int64_t CreateChild(std::int64_t parent, const std::string& name, bool persistent) {
        DropStaleChild(parent, name);
        Statement insert(db, "INSERT INTO keys(parent, name, boot) VALUES(?1, ?2, ?3)", file);
        insert.Bind(1, parent).Bind(2, name);
        if (persistent) {
            insert.BindNull(3);
        } else {
            insert.Bind(3, CurrentBootId());
        }
        insert.Step();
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
    auto database = std::make_unique<Database>();
    database->file = file.path;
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
    const int result = sqlite3_open_v2(file.path.c_str(), &database->db, flags, nullptr);
    if (result != SQLITE_OK) {
        const bool denied = (result & 0xFF) == SQLITE_CANTOPEN &&
                            ::access(file.path.c_str(), writable ? R_OK | W_OK : R_OK) != 0 &&
                            errno == EACCES;
        ThrowDatabaseError(database->db, denied ? SQLITE_PERM : result, file.path);
    }
    database->busyWait.Install(database->db);
    database->PrepareSchema(writable);
    return std::unique_ptr<Hive>(new Hive(std::move(database)));
}

const std::string& Hive::FilePath() const {
    return database_->file;
}

bool Hive::KeyExists(const KeyPath& key) const {
    if (key.empty()) {
        return true;
    }
    if (database_->db == nullptr) {
        return false;
    }
    Transaction transaction(database_->db, false, database_->file);
    return database_->FindKey(key).has_value();
}

void Hive::CreateKey(const KeyPath& key, bool persistent) {
    database_->RequireWritable();
    Transaction transaction(database_->db, true, database_->file);
    std::int64_t id = kRootKey;
    for (const auto& name : key) {
        const auto child = database_->FindChild(id, name);
        id = child ? *child : database_->CreateChild(id, name, persistent);
    }
    transaction.Commit();
}

std::optional<Value> Hive::GetValue(const KeyPath& key, const std::string& name) const {
    CheckValueName(name);
    if (database_->db == nullptr) {
        database_->RequireKey(key);
        return std::nullopt;
    }
    Transaction transaction(database_->db, false, database_->file);
    Statement query(database_->db, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2",
                    database_->file);
    query.Bind(1, database_->RequireKey(key)).Bind(2, name);
    if (!query.Step()) {
        return std::nullopt;
    }
    return Value{static_cast<std::uint32_t>(query.Integer(0)), query.Blob(1)};
}

void Hive::SetValue(const KeyPath& key, const std::string& name, const Value& value) {
    CheckValueName(name);
    database_->RequireWritable();
    Transaction transaction(database_->db, true, database_->file);
    const std::int64_t id = database_->RequireKey(key);
    // A new value takes the spelling given; an existing one keeps its name as first written.
    Statement upsert(
        database_->db,
        "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
        database_->file);
    upsert.Bind(1, id)
        .Bind(2, name)
        .Bind(3, static_cast<std::int64_t>(value.type))
        .BindBlob(4, value.data);
    upsert.Step();
    transaction.Commit();
}

std::vector<std::string> Hive::SubKeys(const KeyPath& key) const {
    std::vector<std::string> names;
    if (database_->db == nullptr) {
        database_->RequireKey(key);
        return names;
    }
    Transaction transaction(database_->db, false, database_->file);
    Statement query(database_->db,
                    "SELECT name FROM keys WHERE parent = ?1 AND (boot IS NULL OR boot = ?2) "
                    "ORDER BY name",
                    database_->file);
    query.Bind(1, database_->RequireKey(key)).Bind(2, CurrentBootId());
    while (query.Step()) {
        names.push_back(query.Text(0));
    }
    return names;
}

std::vector<NamedValue> Hive::Values(const KeyPath& key) const {
    std::vector<NamedValue> values;
    if (database_->db == nullptr) {
        database_->RequireKey(key);
        return values;
    }
    Transaction transaction(database_->db, false, database_->file);
    Statement query(database_->db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name",
                    database_->file);
    query.Bind(1, database_->RequireKey(key));
    while (query.Step()) {
        values.push_back(
            {query.Text(0), Value{static_cast<std::uint32_t>(query.Integer(1)), query.Blob(2)}});
    }
    return values;
}

bool Hive::DeleteValue(const KeyPath& key, const std::string& name) {
    CheckValueName(name);
    database_->RequireWritable();
    Transaction transaction(database_->db, true, database_->file);
    Statement remove(database_->db, "DELETE FROM vals WHERE key = ?1 AND name = ?2",
                     database_->file);
    remove.Bind(1, database_->RequireKey(key)).Bind(2, name).Step();
    const bool removed = sqlite3_changes(database_->db) > 0;
    transaction.Commit();
    return removed;
}

bool Hive::DeleteKey(const KeyPath& key) {
    if (key.empty()) {
        throw RegistryError(ErrorKind::InvalidName, "the root of a hive cannot be deleted");
    }
    database_->RequireWritable();
    Transaction transaction(database_->db, true, database_->file);
    const auto id = database_->FindKey(key);
    if (id) {
        database_->DeleteSubtree(*id);
    }
    transaction.Commit();
    return id.has_value();
}

}  // namespace Vorn::Registry
