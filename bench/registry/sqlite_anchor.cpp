/*
 * Reads and writes values of one hive key with plain sqlite3 calls, as the baseline for the
 * registry's own layers. The constructor walks the key path down to a row id and prepares one read
 * and one write statement. Read and Write then only bind, step and reset these, so neither path
 * lookup nor SQL parsing recurs per call. The statements and the connection are shared state.
 */
#include "sqlite_anchor.h"

#include <stdexcept>

SqliteAnchor::SqliteAnchor(const std::string& hivePath, const std::vector<std::string>& keyPath) {
    // Without the create flag a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(hivePath.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + hivePath);
    }
    // The registry's writer settings: the hive is in the write-ahead log already.
    sqlite3_exec(db_, "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 100", nullptr,
                 nullptr, nullptr);
    // Waits up to 10 s for another connection's lock before giving up.
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_stmt* find =
        Prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2 AND boot IS NULL");
    // Each id found becomes the parent of the next lookup, so `key_` ends as the id of the last
    // name in the path.
    for (const std::string& name : keyPath) {
        sqlite3_bind_int64(find, 1, key_);
        sqlite3_bind_text(find, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(find) != SQLITE_ROW) {
            throw std::runtime_error("no key " + name);
        }
        key_ = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    read_ = Prepare("SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    write_ = Prepare(
        "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
}

SqliteAnchor::~SqliteAnchor() {
    // Statements go before their connection, which could not be fully closed while they exist.
    sqlite3_finalize(read_);
    sqlite3_finalize(write_);
    sqlite3_close_v2(db_);
}

sqlite3_stmt* SqliteAnchor::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    return statement;
}

std::vector<std::uint8_t> SqliteAnchor::Read(const std::string& name, std::uint32_t& type) {
    sqlite3_bind_int64(read_, 1, key_);
    sqlite3_bind_text(read_, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    std::vector<std::uint8_t> data;
    // Without a matching row the result is empty and `type` keeps the caller's value.
    if (sqlite3_step(read_) == SQLITE_ROW) {
        type = static_cast<std::uint32_t>(sqlite3_column_int64(read_, 0));
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(read_, 1));
        // Copied before the reset, which invalidates the blob pointer.
        data.assign(bytes, bytes + sqlite3_column_bytes(read_, 1));
    }
    // Also ends the read transaction that the stepped statement holds open.
    sqlite3_reset(read_);
    return data;
}

void SqliteAnchor::Write(const std::string& name, std::uint32_t type,
                         const std::vector<std::uint8_t>& data) {
    sqlite3_bind_int64(write_, 1, key_);
    sqlite3_bind_text(write_, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write_, 3, type);
    sqlite3_bind_blob(write_, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    // No transaction is opened around it, so each step commits on its own.
    if (sqlite3_step(write_) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_reset(write_);
}
