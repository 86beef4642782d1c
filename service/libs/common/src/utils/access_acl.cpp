#include "libs/common/utils/access_acl.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace libs::common::utils {

namespace {

constexpr const char* kAccessAclName = "system.posix_acl_access";
// The most any extended attribute's value can hold (the kernel's XATTR_SIZE_MAX): every list a
// file system keeps fits.
constexpr std::size_t kMostAclBytes = 65536;

constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 8;

// The entries' tags and the write right, as the kernel keeps them.
constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr std::uint16_t kWrite = 0x02;

std::uint16_t Little16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t Little32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t rights;
    std::uint32_t id;
};

bool KnownTag(std::uint16_t tag) {
    return tag == kUserObj || tag == kUser || tag == kGroupObj || tag == kGroup || tag == kMask ||
           tag == kOther;
}

// The entries of a list value; false when it is not one of version 2 with known tags.
bool SplitEntries(const unsigned char* value, std::size_t size, std::vector<AclEntry>& entries) {
    if (size < kHeaderBytes || (size - kHeaderBytes) % kEntryBytes != 0 ||
        Little32(value) != kAclVersion) {
        return false;
    }
    for (std::size_t at = kHeaderBytes; at < size; at += kEntryBytes) {
        const AclEntry entry{Little16(value + at), Little16(value + at + 2),
                             Little32(value + at + 4)};
        if (!KnownTag(entry.tag)) {
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

}  // namespace

bool ParseAccessAcl(const unsigned char* value, std::size_t size, AclWriters& writers) {
    std::vector<AclEntry> entries;
    if (!SplitEntries(value, size, entries)) {
        return false;
    }
    writers = AclWriters();
    // Without a mask (a list of the mode bits alone) nothing is limited.
    std::uint16_t mask = kWrite;
    for (const AclEntry& entry : entries) {
        if (entry.tag == kMask) {
            mask = entry.rights;
        }
        writers.extended =
            writers.extended || entry.tag == kUser || entry.tag == kGroup || entry.tag == kMask;
    }
    for (const AclEntry& entry : entries) {
        if ((entry.rights & mask & kWrite) == 0) {
            continue;
        }
        if (entry.tag == kUser) {
            writers.users.push_back(static_cast<uid_t>(entry.id));
        } else if (entry.tag == kGroup) {
            writers.groups.push_back(static_cast<gid_t>(entry.id));
        } else if (entry.tag == kGroupObj) {
            writers.owningGroup = true;
        }
    }
    return true;
}

bool ReadAccessAcl(int descriptor, AclWriters& writers) {
    std::vector<unsigned char> value(kMostAclBytes);
    ssize_t size = fgetxattr(descriptor, kAccessAclName, value.data(), value.size());
    if (size < 0 && errno == EBADF) {
        // An O_PATH descriptor reads no attribute on older kernels; its name under /proc still
        // leads to the very entry it is open on.
        const std::string opened = "/proc/thread-self/fd/" + std::to_string(descriptor);
        size = getxattr(opened.c_str(), kAccessAclName, value.data(), value.size());
    }
    if (size < 0 && (errno == ENODATA || errno == EOPNOTSUPP)) {
        writers = AclWriters();
        return true;
    }
    return size >= 0 && ParseAccessAcl(value.data(), static_cast<std::size_t>(size), writers);
}

}  // namespace libs::common::utils
