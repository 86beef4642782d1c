#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

// The yardstick: the least work the sqlite3 library needs for the registry's results, on a hive
// file the registry made (so the same schema and journal settings): the key's id looked up once,
// statements prepared once, each read one statement and each write one statement in a
// transaction of its own.
class SqliteAnchor {
public:
    SqliteAnchor(const std::string& hivePath, const std::vector<std::string>& keyPath);
    ~SqliteAnchor();
    SqliteAnchor(const SqliteAnchor&) = delete;
    SqliteAnchor& operator=(const SqliteAnchor&) = delete;

    // The value's type and bytes, as the registry returns them.
    std::vector<std::uint8_t> Read(const std::string& name, std::uint32_t& type);
    void Write(const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data);

private:
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
    std::int64_t key_ = 0;
};
