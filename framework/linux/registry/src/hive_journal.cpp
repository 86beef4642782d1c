#include "hive_journal.h"

namespace Vorn::Registry {
namespace {

// The journal mode the connection ended up in; empty when it could not be asked.
std::string JournalModeAfter(sqlite3* db, const char* pragma) {
    sqlite3_stmt* statement = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        mode = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    return mode;
}

}  // namespace

void PrepareJournal(sqlite3* db, bool writable) {
    int on = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
    if (!writable) {
        return;
    }
    // A file system without shared memory keeps the rollback journal, and with it full sync.
    if (JournalModeAfter(db, "PRAGMA journal_mode = WAL") != "wal") {
        return;
    }
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    // The log is copied back once it holds about 400 KB, instead of SQLite's 4 MB: the first
    // process to open the hive after all others closed it reads the whole log to index it.
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 100", nullptr, nullptr, nullptr);
}

}  // namespace Vorn::Registry
