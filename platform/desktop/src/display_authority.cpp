#include "display_authority.h"

#include <X11/X.h>
#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "vorn/process/private_copy.h"
#include "vorn/process/session_user.h"

namespace Vorn {
namespace Desktop {

namespace {

// An authority file holds a few entries of some dozen bytes each.
constexpr std::size_t kLargestAuthority = 256 * 1024;
constexpr const char* kCookieName = "MIT-MAGIC-COOKIE-1";

// The address family and address that the server's authority entries are looked up by.
struct ServerAddress {
    unsigned short family = FamilyLocal;
    std::string address;
};

// The library's way: the loopback address and local sockets stand for this machine, named by
// its host name.
std::optional<ServerAddress> AddressOfServer(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return std::nullopt;
    }
    ServerAddress server;
    if (peer.ss_family == AF_INET) {
        const in_addr address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
        if (address.s_addr != htonl(INADDR_LOOPBACK)) {
            server = {FamilyInternet,
                      std::string(reinterpret_cast<const char*>(&address), sizeof address)};
        }
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        const char* bytes = reinterpret_cast<const char*>(&address);
        if (IN6_IS_ADDR_V4MAPPED(&address)) {
            in_addr mapped{};
            std::memcpy(&mapped, bytes + 12, sizeof mapped);
            if (mapped.s_addr != htonl(INADDR_LOOPBACK)) {
                server = {FamilyInternet, std::string(bytes + 12, sizeof mapped)};
            }
        } else if (!IN6_IS_ADDR_LOOPBACK(&address)) {
            server = {FamilyInternet6, std::string(bytes, sizeof address)};
        }
    } else if (peer.ss_family != AF_UNIX) {
        return std::nullopt;
    }
    if (server.family == FamilyLocal) {
        char host[HOST_NAME_MAX + 1] = {};
        if (gethostname(host, sizeof host - 1) != 0) {
            return std::nullopt;
        }
        server.address = host;
    }
    return server;
}

std::string Field(const char* bytes, unsigned short length) {
    return std::string(bytes, length);
}

}  // namespace

std::string AuthorityFileFor(const DisplayTarget& target) {
    if (!target.user || *target.user == geteuid()) {
        return target.xauthority;
    }
    const auto user = Processes::DescribeUser(*target.user, {});
    std::string copy;
    if (user && !target.xauthority.empty()) {
        copy = Processes::PrivateCopyOfUserFile(*user, target.xauthority, kLargestAuthority,
                                                "xauthority");
    }
    return copy.empty() ? "/dev/null" : copy;
}

std::optional<DisplayCookie> FindDisplayCookie(const std::string& file, int socket,
                                               unsigned long number) {
    const auto server = AddressOfServer(socket);
    const char* path = file.empty() ? XauFileName() : file.c_str();
    if (!server || path == nullptr) {
        return std::nullopt;
    }
    FILE* entries = fopen(path, "rbe");
    if (entries == nullptr) {
        return std::nullopt;
    }
    const std::string display = std::to_string(number);
    std::optional<DisplayCookie> found;
    while (Xauth* entry = XauReadAuth(entries)) {
        const bool forServer = entry->family == FamilyWild ||
                               (entry->family == server->family &&
                                Field(entry->address, entry->address_length) == server->address);
        const bool forDisplay =
            entry->number_length == 0 || Field(entry->number, entry->number_length) == display;
        if (forServer && forDisplay && Field(entry->name, entry->name_length) == kCookieName) {
            found = DisplayCookie{kCookieName, Field(entry->data, entry->data_length)};
        }
        XauDisposeAuth(entry);
        if (found) {
            break;
        }
    }
    fclose(entries);
    return found;
}

}  // namespace Desktop
}  // namespace Vorn
