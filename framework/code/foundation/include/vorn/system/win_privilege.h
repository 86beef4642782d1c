#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace Vorn {

// A locally unique identifier, as privileges are named by: two 32-bit halves, low then high.
struct Luid {
    uint32_t lowPart = 0;
    int32_t highPart = 0;
};

inline bool operator==(const Luid& first, const Luid& second) {
    return first.lowPart == second.lowPart && first.highPart == second.highPart;
}

// One privilege by its identifier. A privilege stands for one Linux capability; the table of
// privilege names, numbers and capabilities is in docs/DEVELOPING.md. A privilege's identifier is
// its number plus one in the low half (0 is no privilege).
class WinPrivilege {
public:
    template <typename T>
    using Result = std::pair<std::error_code, T>;

    WinPrivilege() = default;
    explicit WinPrivilege(const Luid& luid) : luid_(luid) {}
    WinPrivilege& operator=(const Luid& luid) {
        luid_ = luid;
        return *this;
    }

    Luid GetLuid() const { return luid_; }
    bool operator==(const WinPrivilege& other) const { return luid_ == other.luid_; }
    bool operator==(const Luid& luid) const { return luid_ == luid; }

    // The name of privilege number 0 to 35 ("SeShutdownPrivilege" for 18); empty for others.
    static std::wstring GetPrivilegeNameW(uint32_t number);
    static std::string GetPrivilegeName(uint32_t number);

    // The privilege of a name, letter case ignored; ENOENT (system category) for a name that names
    // none, the empty name included.
    static Result<std::shared_ptr<WinPrivilege>> FromNameW(const std::wstring& name);
    static Result<std::shared_ptr<WinPrivilege>> FromName(const std::string& name);
    static Result<std::shared_ptr<WinPrivilege>> FromId(uint32_t number);

    // The privilege's name; ENOENT and the empty text for an identifier that names none.
    Result<std::string> GetName() const;
    Result<std::wstring> GetNameW() const;

private:
    Luid luid_;
};

}  // namespace Vorn
