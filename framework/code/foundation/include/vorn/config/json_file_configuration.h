#pragma once

#include <iosfwd>
#include <string>

#include "vorn/config/file_configuration.h"

namespace Vorn {

// The user-interface program has a JSON file configuration of its own under the same name
// (vorn/extras/config/json_file_configuration.h); the inline namespace keeps the two apart.
inline namespace NlohmannJson {

// A file configuration in JSON form. Nested objects become dotted keys; strings are stored as
// they are, numbers and booleans as their JSON text, null as the empty text, and an array of
// strings as the key's value list. Written back, every value is a JSON string (an array for
// two or more values), so numbers and booleans come back as strings and empty objects and arrays
// disappear. Output is compact, with members in byte order of their names.
class JsonFileConfiguration : public FileConfiguration {
public:
    // Not tied to a file until a Load or Save names one.
    JsonFileConfiguration();
    // Loads path at once. A file that cannot be loaded leaves the configuration empty (or with
    // what was read before the error); LoadError says why.
    explicit JsonFileConfiguration(const std::string& path);
    JsonFileConfiguration(const std::string& path, bool createIfMissing);
    ~JsonFileConfiguration() override;

    // SyntaxException "json can't parse:..." for text that is not one JSON document (or one
    // nested deeper than the reader accepts); an array element that is not a string throws the
    // JSON library's type error after the keys before it were stored.
    void ReadStream(std::istream& in) override;
    // A value that is not valid UTF-8 throws the JSON library's type error; nothing is written.
    void WriteStream(std::ostream& out) override;
};

}  // namespace NlohmannJson
}  // namespace Vorn
