/*
 * Holds a four-part version number in a separately allocated record and converts it to and from
 * dotted text. Copying duplicates the record or overwrites the values in the one already owned, so
 * two versions do not share state. Parse reads text through ParsePart, the comparison with text
 * goes through Parse, and ToString writes a form that Parse reads back.
 */
#include "vorn/system/version.h"

#include <limits>
#include <locale>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace Vorn {

struct Version::Record {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t revision = 0;
};

Version::Version() : record_(std::make_unique<Record>()) {}

Version::Version(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision)
    : record_(std::make_unique<Record>(Record{major, minor, build, revision})) {}

Version::Version(const Version& other) : record_(std::make_unique<Record>(*other.record_)) {}

Version& Version::operator=(const Version& other) {
    if (this != &other) {
        *record_ = *other.record_;
    }
    return *this;
}

// Defaulted here because Record must be a complete type where its owner deletes it.
Version::~Version() = default;

namespace {

// One part of a parsed version. std::stoul throws for an empty text and for a number beyond
// unsigned long; unsigned long is 64 bits here, so the 32-bit limit is checked as well.
uint32_t ParsePart(const std::string& digits) {
    const unsigned long value = std::stoul(digits, nullptr, 10);
    // 4294967296 passes std::stoul but is one more than a part can hold, so it is refused here;
    // without the check the cast would turn it into 0.
    if (value > std::numeric_limits<uint32_t>::max()) {
        throw std::out_of_range("version part out of range");
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<Version> Version::Parse(const std::string& text) {
    static const std::regex kPattern("([0-9]*)\\.([0-9]*)\\.([0-9]*)\\.([0-9]*)",
                                     std::regex::ECMAScript);
    try {
        std::smatch parts;
        if (!std::regex_search(text, parts, kPattern)) {
            return std::nullopt;
        }
        return Version(ParsePart(parts[1].str()), ParsePart(parts[2].str()),
                       ParsePart(parts[3].str()), ParsePart(parts[4].str()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool Version::operator==(const Version& other) const {
    const Record& a = *record_;
    const Record& b = *other.record_;
    return a.major == b.major && a.minor == b.minor && a.build == b.build &&
           a.revision == b.revision;
}

bool Version::operator==(const std::string& text) const {
    const auto parsed = Parse(text);
    // Text that does not parse equals no version.
    return parsed && *this == *parsed;
}

void Version::SetMajor(uint32_t value) {
    record_->major = value;
}
void Version::SetMinor(uint32_t value) {
    record_->minor = value;
}
void Version::SetBuild(uint32_t value) {
    record_->build = value;
}
void Version::SetRevision(uint32_t value) {
    record_->revision = value;
}

uint32_t Version::GetMajor() const {
    return record_->major;
}
uint32_t Version::GetMinor() const {
    return record_->minor;
}
uint32_t Version::GetBuild() const {
    return record_->build;
}
uint32_t Version::GetRevision() const {
    return record_->revision;
}

std::string Version::ToString() const {
    std::ostringstream text;
    // A global locale with digit grouping could print 1000 as "1,000", and Parse would then read
    // that part back as 0.
    text.imbue(std::locale::classic());
    text << record_->major << '.' << record_->minor << '.' << record_->build << '.'
         << record_->revision;
    return text.str();
}

}  // namespace Vorn
