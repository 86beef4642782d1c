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
#include <cstdlib>
#include <cstring>

#include "vorn/process/plain_file.h"
#include "vorn/process/session_user.h"
#include "vorn/process/user_rights.h"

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

// The program's own authority file, as the X library names it (XauFileName, whose buffer for the
// name is shared by every thread): XAUTHORITY, else .Xauthority in the home folder.
std::string OwnAuthorityFile() {
    if (const char* named = std::getenv("XAUTHORITY")) {
        return named;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.Xauthority" : "";
}

// The bytes of the target's authority file; empty when it cannot be read.
std::string ReadAuthority(const DisplayTarget& target) {
    std::string bytes;
    if (!target.user || *target.user == geteuid()) {
        const std::string own = target.xauthority.empty() ? OwnAuthorityFile() : target.xauthority;
        if (own.empty() ||
            Processes::ReadPlainFile(own, kLargestAuthority, bytes, Processes::FinalLink::Follow) !=
                Processes::PlainFileRead::Read) {
            bytes.clear();
        }
        return bytes;
    }
    const auto user = Processes::DescribeUser(*target.user, {});
    if (!user || target.xauthority.empty() ||
        Processes::ReadUserFile(*user, target.xauthority, kLargestAuthority, bytes) !=
            Processes::PlainFileRead::Read) {
        bytes.clear();
    }
    return bytes;
}

// The cookie among the entries of an authority file for the server and display.
std::optional<DisplayCookie> CookieAmong(std::string entries, const ServerAddress& server,
                                         unsigned long number) {
    if (entries.empty()) {
        return std::nullopt;
    }
    FILE* file = fmemopen(entries.data(), entries.size(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    const std::string display = std::to_string(number);
    std::optional<DisplayCookie> found;
    while (Xauth* entry = XauReadAuth(file)) {
        const bool forServer = entry->family == FamilyWild ||
                               (entry->family == server.family &&
                                Field(entry->address, entry->address_length) == server.address);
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
    fclose(file);
    return found;
}

}  // namespace

std::optional<DisplayCookie> FindDisplayCookie(const DisplayTarget& target, int socket,
                                               unsigned long number) {
    const auto server = AddressOfServer(socket);
    if (!server) {
        return std::nullopt;
    }
    return CookieAmong(ReadAuthority(target), *server, number);
}

}  // namespace Desktop
}  // namespace Vorn
