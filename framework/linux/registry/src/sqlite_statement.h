#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn::Registry {

// Throws RegistryError for an SQLite result code, naming the hive file.
[[noreturn]] void ThrowDatabaseError(sqlite3* db, int code, const std::string& file);

// One prepared statement, finalised with the object.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, const std::string& file);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t number);
    Statement& Bind(int index, const std::string& text);
    Statement& BindBlob(int index, const std::vector<std::uint8_t>& bytes);
    Statement& BindNull(int index);
    // True while a row is available.
    bool Step();
    std::int64_t Integer(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    const std::string& file_;
};

// A transaction that rolls back unless committed. Immediate transactions take the write lock at
// once, so two writers never deadlock on an upgrade.
class Transaction {
public:
    Transaction(sqlite3* db, bool immediate, const std::string& file);
    ~Transaction();
    void Commit();

private:
    sqlite3* db_;
    const std::string& file_;
    bool open_ = true;
};

}  // namespace Vorn::Registry
