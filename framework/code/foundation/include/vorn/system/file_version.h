#pragma once

#include <memory>
#include <string>

#include "vorn/system/version.h"

namespace Vorn {

// The version record of one of our binaries: the note that the build stamps into each program and
// library (vorn_add_version_note in cmake/VornBuild.cmake). Files without one give no versions.
class FileVersion {
public:
    FileVersion();
    FileVersion(const FileVersion&) = delete;
    FileVersion& operator=(const FileVersion&) = delete;
    ~FileVersion();

    // Reads the record of the file at path (UTF-8; a leading "\??\" is ignored). False when the
    // file cannot be read, is not an ELF file or has no version record; the record of an earlier
    // load is dropped either way.
    bool Load(const std::string& path);
    // 0.0.0.0 until a Load succeeded.
    Version GetFileVersion() const;
    Version GetProductVersion() const;
    // The language and code-page key, eight lower-case hexadecimal digits ("040904b0"); empty
    // until a Load succeeded.
    std::string GetTranslation() const;
    // A text entry of the record ("CompanyName", "ProductName", ...); empty when it is missing.
    std::string GetStringFileInfo(const std::string& name) const;

    // The usual text entries, by the names above; each is empty when the entry is missing or no
    // record was loaded.
    std::string GetCompanyName() const;
    std::string GetFileDescription() const;
    std::string GetFileVersionText() const;
    std::string GetInternalName() const;
    std::string GetLegalCopyright() const;
    std::string GetOriginalFilename() const;
    std::string GetProductName() const;
    std::string GetProductVersionText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Vorn
