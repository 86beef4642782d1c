#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

    // The first "digits.digits.digits.digits" found anywhere in text (ECMAScript expression
    // "([0-9]*)\.([0-9]*)\.([0-9]*)\.([0-9]*)"); nothing when there is none, when a part is
    // empty, or when a part does not fit in 32 bits.
    static std::optional<Version> Parse(const std::string& text);

    bool operator==(const Version& other) const;
    // False when text holds no version (Parse).
    bool operator==(const std::string& text) const;

    void SetMajor(uint32_t value);
    void SetMinor(uint32_t value);
    void SetBuild(uint32_t value);
    void SetRevision(uint32_t value);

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
