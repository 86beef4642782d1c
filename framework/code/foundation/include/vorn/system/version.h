#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Vorn {

// A four-part version number: major.minor.build.revision.
class Version {
public:
    Version();
    Version(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);
    Version(const Version& other);
    Version& operator=(const Version& other);
    ~Version();

    uint32_t GetMajor() const;
    uint32_t GetMinor() const;
    uint32_t GetBuild() const;
    uint32_t GetRevision() const;
    // "1.2.3.4", never with digit grouping whatever the global locale says.
    std::string ToString() const;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

}  // namespace Vorn
