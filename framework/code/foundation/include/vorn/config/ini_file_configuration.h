#pragma once

#include <iosfwd>
#include <string>

#include "vorn/config/file_configuration.h"

namespace Vorn {

// A file configuration in the INI form:
//   [section]
//   name=value
// gives the key "section.name". Keys and section names are trimmed, values are taken as they
// stand; a key met twice gets two values; lines starting with "#" or ";" are comments. Nothing is
// ever malformed: any other line becomes a key with an empty value.
class IniFileConfiguration : public FileConfiguration {
public:
    // Not tied to a file until a Load or Save names one.
    IniFileConfiguration();
    // Loads path at once. A file that cannot be loaded leaves the configuration empty; LoadError
    // says why.
    explicit IniFileConfiguration(const std::string& path);
    IniFileConfiguration(const std::string& path, bool createIfMissing);
    // Reads the stream at once; not tied to a file. A stream that fails part way leaves the keys
    // read before the failure.
    explicit IniFileConfiguration(std::istream& in);
    ~IniFileConfiguration() override;

    void ReadStream(std::istream& in) override;
    // Line breaks inside keys and values are written as blanks: the format has no way to carry
    // them, and written as they are they would start new keys or sections.
    void WriteStream(std::ostream& out) override;
};

}  // namespace Vorn
