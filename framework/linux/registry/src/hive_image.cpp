#include "hive_image.h"

#include <sqlite3.h>

#include <cstddef>

#include "hive_schema.h"

namespace Vorn::Registry {
namespace {

// Where the database header keeps the file format's write and read versions: 2 for both means
// the write-ahead log, the mark that PRAGMA journal_mode = WAL writes.
constexpr std::size_t kWriteVersionOffset = 18;
constexpr std::size_t kReadVersionOffset = 19;
constexpr char kLogFormat = 2;

std::string ImageOf(sqlite3* db) {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    std::string image;
    if (bytes != nullptr && static_cast<std::size_t>(size) > kReadVersionOffset) {
        image.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        image[kWriteVersionOffset] = kLogFormat;
        image[kReadVersionOffset] = kLogFormat;
    }
    sqlite3_free(bytes);
    return image;
}

}  // namespace

std::string NewHiveImage() {
    sqlite3* db = nullptr;
    std::string image;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, kHiveSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
        image = ImageOf(db);
    }
    sqlite3_close_v2(db);
    return image;
}

}  // namespace Vorn::Registry
