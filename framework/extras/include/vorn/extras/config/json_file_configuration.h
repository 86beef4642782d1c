#pragma once

#include <iosfwd>
#include <string>

#include "vorn/config/file_configuration.h"

namespace Json {
class Value;
}

namespace Vorn {

// The user-interface program's own JSON file configuration, read and written with jsoncpp; the
// application of that program makes it for its ".json" configuration files. It carries the name
// of the framework's class (vorn/config/json_file_configuration.h), which reads with other rules
// (no comments, arrays of strings only, compact output); each sits in an inline namespace of its
// own, so that a source file that includes both names them as Vorn::JsonCpp::JsonFileConfiguration
// and Vorn::NlohmannJson::JsonFileConfiguration.
inline namespace JsonCpp {

// Members of nested objects become dotted keys ({"window":{"size":1}} gives window.size); numbers
// and booleans are kept as jsoncpp prints them, null as the empty text, a non-empty array as the
// key's value list (an empty one stores nothing). Written back as nested objects indented with
// tabs, every value a string (an array for two or more values); a key that has sub-keys is
// written as their object, without its own value.
//
// A file that cannot be read or parsed leaves the configuration with what was stored before the
// failure, and is not overwritten by the automatic saves after changes (see FileConfiguration).
class JsonFileConfiguration : public FileConfiguration {
public:
    JsonFileConfiguration();
    // Reads the stream at once; not tied to a file.
    explicit JsonFileConfiguration(std::istream& in);
    JsonFileConfiguration(const std::string& path, bool createIfMissing);
    ~JsonFileConfiguration() override;

    // SyntaxException "json can't parse:" followed by jsoncpp's messages for text that is not
    // JSON; jsoncpp's own exception for a root that is not an object or an array element that
    // is not a plain value, after the keys before it were stored.
    void ReadStream(std::istream& in) override;
    void WriteStream(std::ostream& out) override;

private:
    void LoadValue(const Json::Value& value, const std::string& prefix);
    static void BuildTree(Json::Value& object, const MemoryConfiguration::ValueMap& values);
};

}  // namespace JsonCpp
}  // namespace Vorn
