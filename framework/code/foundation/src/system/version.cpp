#include "vorn/system/version.h"

#include <locale>
#include <sstream>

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
    *record_ = *other.record_;
    return *this;
}

Version::~Version() = default;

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
    text.imbue(std::locale::classic());
    text << record_->major << '.' << record_->minor << '.' << record_->build << '.'
         << record_->revision;
    return text.str();
}

}  // namespace Vorn
