#pragma once

#include <iosfwd>
#include <string>

#include "vorn/config/file_configuration.h"

namespace Json {
class Value;
}

namespace Vorn {

// The user-interface program's own JSON file configuration, read and written with jsoncpp. The
// framework's Vorn::JsonFileConfiguration (vorn/config/json_file_configuration.h) is the one the
// application's configuration load makes for ".json" files and the one that keeps them; this one
// differs from it in how it writes (indented with tabs) and in the number texts it keeps, so it
// has a name of its own and both can be used in one source file.
//
// Members of nested objects become dotted keys ({"window":{"size":1}} gives window.size); numbers
// and booleans are kept as jsoncpp prints them, null as the empty text, a non-empty array as the
// key's value list (an empty one stores nothing). Written back as nested objects indented with
// tabs, every value a string (an array for two or more values); a key that has sub-keys is
// written as their object, without its own value.
//
// A file that cannot be read or parsed leaves the configuration with what was stored before the
// failure, and is not overwritten by the automatic saves after changes (see FileConfiguration).
class JsonCppFileConfiguration : public FileConfiguration {
public:
    JsonCppFileConfiguration();
    // Reads the stream at once; not tied to a file.
    explicit JsonCppFileConfiguration(std::istream& in);
    JsonCppFileConfiguration(const std::string& path, bool createIfMissing);
    ~JsonCppFileConfiguration() override;

    // SyntaxException "json can't parse:" followed by jsoncpp's messages for text that is not
    // JSON; jsoncpp's own exception for a root that is not an object or an array element that
    // is not a plain value, after the keys before it were stored.
    void ReadStream(std::istream& in) override;
    void WriteStream(std::ostream& out) override;

private:
    void LoadValue(const Json::Value& value, const std::string& prefix);
    static void BuildTree(Json::Value& object, const MemoryConfiguration::ValueMap& values);
};

}  // namespace Vorn
