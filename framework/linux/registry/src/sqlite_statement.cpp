/*
 * Runs a connection's SQL through prepared statements and turns SQLite's failures into
 * RegistryError. StatementCache::Use prepares a text at its first use and lends it out as a
 * StatementUse; the caller binds, steps and reads columns, and the end of the use resets the
 * statement for the next one. Transaction sends its own BEGIN, COMMIT and ROLLBACK through the
 * same cache. The file name is held by reference, so it has to outlive the cache and its
 * statements.
 */
#include "sqlite_statement.h"

#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {

void ThrowDatabaseError(sqlite3* db, int code, const std::string& file) {
    const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517 or
    // 0x205, gives 5, SQLITE_BUSY.
    switch (code & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            throw RegistryError(ErrorKind::Corrupt, "registry hive is damaged or not a hive: " +
                                                        file + " (" + detail + ")");
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            throw RegistryError(ErrorKind::AccessDenied,
                                "registry hive may not be written: " + file + " (" + detail + ")");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw RegistryError(ErrorKind::Failed,
                                "registry hive stayed busy: " + file + " (" + detail + ")");
        default:
            throw RegistryError(ErrorKind::Failed,
                                "registry hive failed: " + file + " (" + detail + ")");
    }
}

Statement::Statement(sqlite3* db, const char* sql, const std::string& file) : db_(db), file_(file) {
    const int result =
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK) {
        ThrowDatabaseError(db_, result, file_);
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
    return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT has SQLite copy the bytes, so a temporary string may be gone before Step
    // runs.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<std::uint8_t>& bytes) {
    // A zero-length blob still has to be a blob, not NULL.
    sqlite3_bind_blob(statement_, index,
                      bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

bool Statement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    ThrowDatabaseError(db_, result, file_);
}

std::int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    // Asked after the text, because sqlite3_column_text may convert the column and the size has to
    // be that of the UTF-8 form. With the size given, zero bytes inside the text are kept.
    const int size = sqlite3_column_bytes(statement_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both read as an
    // empty vector.
    return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size)
                            : std::vector<std::uint8_t>();
}

void Statement::Reset() {
    sqlite3_reset(statement_);
    // A reset alone keeps the bound values, and the next use would run with those it does not bind
    // anew.
    sqlite3_clear_bindings(statement_);
}

StatementUse StatementCache::Use(const char* sql) {
    // A new text gets an empty entry here. If preparing it throws, the entry stays empty and the
    // next use tries again.
    auto& statement = statements_[sql];
    if (!statement) {
        statement = std::make_unique<Statement>(db_, sql, file_);
    }
    return StatementUse(*statement);
}

namespace {

constexpr const char* kBegin = "BEGIN";
constexpr const char* kBeginImmediate = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

}  // namespace

Transaction::Transaction(StatementCache& statements, bool immediate) : statements_(statements) {
    // The StatementUse is a temporary that resets the statement at the end of this line. If BEGIN
    // throws, the object was never constructed, so its destructor sends no ROLLBACK.
    statements_.Use(immediate ? kBeginImmediate : kBegin)->Step();
}

Transaction::~Transaction() {
    if (!open_) {
        return;
    }
    try {
        statements_.Use(kRollback)->Step();
    } catch (const std::exception&) {
        // SQLite has rolled back already, or will when the connection closes.
    }
}

void Transaction::Commit() {
    statements_.Use(kCommit)->Step();
    // Cleared only once COMMIT has succeeded; after a failed one the destructor still rolls back.
    open_ = false;
}

}  // namespace Vorn::Registry
