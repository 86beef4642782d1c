#pragma once

#include <cstdint>

namespace Vorn::Registry {

// "VORN" in the database header marks a file as a registry hive.
inline constexpr std::int64_t kHiveApplicationId = 0x564F524E;

// The tables of a hive, and the mark that makes the file one.
inline constexpr const char* kHiveSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, boot TEXT, UNIQUE(parent, name));"
    "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "PRAGMA application_id = 1448038990;";

}  // namespace Vorn::Registry
