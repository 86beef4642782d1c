/*
 * Converts security identifiers between text and binary form, and makes them from account names,
 * well-known types or existing binary ones. The binary form is an 8-byte header, with the
 * revision, the count of sub authorities and a six-byte authority, followed by four bytes per sub
 * authority. New identifiers are put together in Build, which FromAccountName reaches through
 * FromString; FromSid and ToString first check their input with LengthOf. Conversions return an
 * error code paired with a value that is null or empty on failure.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/impl/user_account.h"
#include "vorn/system/win_sid.h"

namespace Vorn {
namespace WinSID {

namespace {

constexpr uint8_t kRevision = 1;
// Limits a binary identifier to 8 + 4 * 15 = 68 bytes.
constexpr size_t kMaxSubAuthorities = 15;
constexpr size_t kHeaderSize = 8;

std::error_code Success() {
    return std::error_code(0, std::system_category());
}

std::error_code Error(int code) {
    return std::error_code(code, std::system_category());
}

// One row of the table. Authority 5 with sub authorities 32 and 544 stands for S-1-5-32-544.
struct WellKnown {
    int type;
    uint64_t authority;
    std::vector<uint32_t> subAuthorities;
};

// The table is built on the first call and only read afterwards. A row with no sub authorities is
// valid and gives an identifier that ends after the authority, such as S-1-5.
const std::vector<WellKnown>& WellKnownTable() {
    static const std::vector<WellKnown> table = {
        {WinNullSid, 0, {0}},
        {WinWorldSid, 1, {0}},
        {WinLocalSid, 2, {0}},
        {WinCreatorOwnerSid, 3, {0}},
        {WinCreatorGroupSid, 3, {1}},
        {WinCreatorOwnerServerSid, 3, {2}},
        {WinCreatorGroupServerSid, 3, {3}},
        {WinNtAuthoritySid, 5, {}},
        {WinDialupSid, 5, {1}},
        {WinNetworkSid, 5, {2}},
        {WinBatchSid, 5, {3}},
        {WinInteractiveSid, 5, {4}},
        {WinServiceSid, 5, {6}},
        {WinAnonymousSid, 5, {7}},
        {WinProxySid, 5, {8}},
        {WinEnterpriseControllersSid, 5, {9}},
        {WinSelfSid, 5, {10}},
        {WinAuthenticatedUserSid, 5, {11}},
        {WinRestrictedCodeSid, 5, {12}},
        {WinTerminalServerSid, 5, {13}},
        {WinRemoteLogonIdSid, 5, {14}},
        {WinLocalSystemSid, 5, {18}},
        {WinLocalServiceSid, 5, {19}},
        {WinNetworkServiceSid, 5, {20}},
        {WinBuiltinDomainSid, 5, {32}},
        {WinBuiltinAdministratorsSid, 5, {32, 544}},
        {WinBuiltinUsersSid, 5, {32, 545}},
        {WinBuiltinGuestsSid, 5, {32, 546}},
        {WinBuiltinPowerUsersSid, 5, {32, 547}},
        {WinUntrustedLabelSid, 16, {0}},
        {WinLowLabelSid, 16, {0x1000}},
        {WinMediumLabelSid, 16, {0x2000}},
        {WinHighLabelSid, 16, {0x3000}},
        {WinSystemLabelSid, 16, {0x4000}},
    };
    return table;
}

// Memory from calloc must go back through free, so the pointer carries its own deleter. The result
// is null when memory runs out, which callers must check.
SidPointer Allocate(size_t size) {
    return SidPointer(static_cast<uint8_t*>(std::calloc(1, size)),
                      [](uint8_t* p) { std::free(p); });
}

SidPointer Build(uint64_t authority, const std::vector<uint32_t>& subAuthorities) {
    SidPointer sid = Allocate(kHeaderSize + 4 * subAuthorities.size());
    if (!sid) {
        return sid;
    }
    uint8_t* bytes = sid.get();
    bytes[0] = kRevision;
    // Callers pass at most kMaxSubAuthorities entries, so the count fits in one byte and LengthOf
    // accepts the result.
    bytes[1] = static_cast<uint8_t>(subAuthorities.size());
    for (int index = 0; index < 6; ++index) {
        // The authority is stored highest byte first: 5 becomes 00 00 00 00 00 05.
        bytes[2 + index] = static_cast<uint8_t>(authority >> (8 * (5 - index)));
    }
    for (size_t index = 0; index < subAuthorities.size(); ++index) {
        for (int shift = 0; shift < 4; ++shift) {
            // Sub authorities are stored lowest byte first, the opposite of the authority: 544 is
            // 0x220 and becomes 20 02 00 00. Shifting keeps this independent of the machine's byte
            // order.
            bytes[kHeaderSize + 4 * index + shift] =
                static_cast<uint8_t>(subAuthorities[index] >> (8 * shift));
        }
    }
    return sid;
}

// The length of a well-formed identifier; 0 for anything else.
size_t LengthOf(const void* sid) {
    if (sid == nullptr) {
        return 0;
    }
    // The pointer carries no size, so the caller must make sure that the memory really holds as
    // many bytes as the count in its second byte calls for.
    const auto* bytes = static_cast<const uint8_t*>(sid);
    if (bytes[0] != kRevision || bytes[1] > kMaxSubAuthorities) {
        return 0;
    }
    return kHeaderSize + 4 * static_cast<size_t>(bytes[1]);
}

// Reads a decimal number, or a hexadecimal one after 0x, up to and including limit. The limit must
// be at least 15, the largest digit, or the subtraction below would wrap. After a failure value
// may hold part of the number.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    // A bare "0x" does not count as hexadecimal; it is read as decimal and refused at the x.
    const bool hex =
        text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0);
    const int base = hex ? 16 : 10;
    for (size_t index = hex ? 2 : 0; index < text.size(); ++index) {
        const char c = text[index];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Dividing the limit avoids an overflow that multiplying first could cause. With limit 255
        // and value 25, the digit 5 passes because (255 - 5) / 10 is 25, while 6 fails because
        // (255 - 6) / 10 is 24.
        if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            return false;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return true;
}

std::vector<std::string> SplitDashes(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find('-', start);
        // For the last part dash is npos, and the huge length that results makes substr take the
        // rest. Two dashes in a row give an empty part, which ParseNumber refuses.
        parts.push_back(text.substr(start, dash - start));
        if (dash == std::string::npos) {
            return parts;
        }
        start = dash + 1;
    }
}

}  // namespace

std::pair<std::error_code, SidPointer> FromSid(const void* sid) {
    const size_t length = LengthOf(sid);
    if (length == 0) {
        return {Error(EINVAL), nullptr};
    }
    SidPointer copy = Allocate(length);
    if (!copy) {
        return {Error(ENOMEM), nullptr};
    }
    // The copy has its own memory, so the caller may release the original afterwards.
    std::memcpy(copy.get(), sid, length);
    return {Success(), copy};
}

std::pair<std::error_code, SidPointer> FromAccountName(const std::string& accountName) {
    if (accountName.empty()) {
        return {Error(ENOENT), nullptr};
    }
    // Users are tried before groups, so a name that belongs to both gives the user's identifier.
    if (auto uid = Linux::FindUserId(accountName)) {
        return FromString(FromUserId(*uid));
    }
    if (auto gid = Linux::FindGroupId(accountName)) {
        return FromString(FromGroupId(*gid));
    }
    return {Error(ENOENT), nullptr};
}

std::pair<std::error_code, SidPointer> FromWellKnown(int type) {
    for (const WellKnown& entry : WellKnownTable()) {
        if (entry.type == type) {
            SidPointer sid = Build(entry.authority, entry.subAuthorities);
            // Build returns null only when the allocation fails, hence ENOMEM.
            return {sid ? Success() : Error(ENOMEM), sid};
        }
    }
    return {Error(EINVAL), nullptr};
}

std::pair<std::error_code, SidPointer> FromString(const std::string& text) {
    const std::vector<std::string> parts = SplitDashes(text);
    uint64_t revision = 0;
    uint64_t authority = 0;
    // The size is tested first because the later conditions read parts[1] and parts[2]. Three
    // parts are enough, as in S-1-5, and 18 are the most. The authority's limit is the largest
    // number that fits in its six bytes.
    if (parts.size() < 3 || parts.size() > 3 + kMaxSubAuthorities ||
        (parts[0] != "S" && parts[0] != "s") || !ParseNumber(parts[1], 255, revision) ||
        revision != kRevision || !ParseNumber(parts[2], 0xFFFFFFFFFFFFull, authority)) {
        return {Error(EINVAL), nullptr};
    }
    std::vector<uint32_t> subAuthorities;
    for (size_t index = 3; index < parts.size(); ++index) {
        uint64_t value = 0;
        if (!ParseNumber(parts[index], UINT32_MAX, value)) {
            return {Error(EINVAL), nullptr};
        }
        subAuthorities.push_back(static_cast<uint32_t>(value));
    }
    SidPointer sid = Build(authority, subAuthorities);
    return {sid ? Success() : Error(ENOMEM), sid};
}

std::pair<std::error_code, std::string> ToString(const void* sid) {
    if (LengthOf(sid) == 0) {
        return {Error(EINVAL), std::string()};
    }
    const auto* bytes = static_cast<const uint8_t*>(sid);
    uint64_t authority = 0;
    for (int index = 0; index < 6; ++index) {
        authority = (authority << 8) | bytes[2 + index];
    }
    std::string text = "S-1-";
    // An authority beyond 32 bits is written as twelve hexadecimal digits: 4294967296 becomes
    // 0x000100000000, which FromString can read back.
    if (authority > UINT32_MAX) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(authority));
        text += hex;
    } else {
        text += std::to_string(authority);
    }
    for (size_t index = 0; index < bytes[1]; ++index) {
        const uint8_t* field = bytes + kHeaderSize + 4 * index;
        const uint32_t value =
            static_cast<uint32_t>(field[0]) | (static_cast<uint32_t>(field[1]) << 8) |
            (static_cast<uint32_t>(field[2]) << 16) | (static_cast<uint32_t>(field[3]) << 24);
        text += "-" + std::to_string(value);
    }
    return {Success(), text};
}

// Two null pointers count as equal, and a null never equals an identifier. Both arguments must be
// complete identifiers, since their lengths come from their own counts.
bool Equals(const void* first, const void* second) {
    if (first == nullptr || second == nullptr) {
        return first == second;
    }
    const auto* a = static_cast<const uint8_t*>(first);
    const auto* b = static_cast<const uint8_t*>(second);
    // Equal counts mean equal lengths, so the memcmp below stays within both identifiers.
    if (a[1] != b[1]) {
        return false;
    }
    return std::memcmp(a, b, kHeaderSize + 4 * static_cast<size_t>(a[1])) == 0;
}

}  // namespace WinSID
}  // namespace Vorn
