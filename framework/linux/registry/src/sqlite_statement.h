#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vorn::Registry {

// Throws RegistryError for an SQLite result code, naming the hive file.
[[noreturn]] void ThrowDatabaseError(sqlite3* db, int code, const std::string& file);

// One prepared statement, kept for the life of its connection and finalised with the object.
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
    // Ends the run, and with it the read it holds open, and drops the bound values.
    void Reset();

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    const std::string& file_;
};

// One use of a kept statement: reset when the use ends, so that no read outlives it.
class StatementUse {
public:
    explicit StatementUse(Statement& statement) : statement_(statement) {}
    ~StatementUse() { statement_.Reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    Statement* operator->() const { return &statement_; }

private:
    Statement& statement_;
};

// The statements of one connection, each prepared at its first use and kept until the object
// goes, which has to be before the connection closes. Statements are named by texts that live as
// long as the program (literals), whose address is their key.
class StatementCache {
public:
    StatementCache(sqlite3* db, const std::string& file) : db_(db), file_(file) {}
    StatementUse Use(const char* sql);

private:
    sqlite3* db_;
    const std::string& file_;
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
};

// A transaction that rolls back unless committed. Immediate transactions take the write lock at
// once, so two writers never deadlock on an upgrade.
class Transaction {
public:
    Transaction(StatementCache& statements, bool immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    StatementCache& statements_;
    bool open_ = true;
};

}  // namespace Vorn::Registry
