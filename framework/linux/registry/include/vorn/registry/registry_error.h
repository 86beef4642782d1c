#pragma once

#include <stdexcept>
#include <string>

namespace Vorn::Registry {

// What went wrong in the registry store, so that callers can map it to their own errors.
enum class ErrorKind {
    NotFound,      // key or value missing
    AccessDenied,  // the file may not be opened, or is not owned by a trusted account
    Corrupt,       // the hive file is not a readable registry hive; it is left as it is
    InvalidName,   // a key or value name the registry cannot hold
    Failed,        // any other failure of the database or the file system
};

class RegistryError : public std::runtime_error {
public:
    RegistryError(ErrorKind kind, const std::string& text)
        : std::runtime_error(text), kind_(kind) {}
    ErrorKind Kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

}  // namespace Vorn::Registry
