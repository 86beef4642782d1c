#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "display_authority.h"

namespace Vorn {
namespace Desktop {

// Hands the cookie chosen for one connection to the X library for the XOpenDisplay made while
// the object lives. Xlib's connection takes its authorisation from one setting of the whole
// process (XSetAuthorization) or, with none set, from the file the process's XAUTHORITY names:
// either would let the connection of one user's display meet the cookie another thread chose for
// another user's. So every XOpenDisplay of this program is made while an object of this kind
// lives, one at a time across the process, with the setting made for it and cleared when it goes;
// the library reads no file then.
//
// Without a cookie the library is given an authorisation no server implements: the library takes
// a setting only with a name and data, and with none it would read the process's own file. A
// server judges an authorisation it does not know as one without any, by its list of the clients
// it lets in by address or user.
class XlibAuthorization {
public:
    // Waits until `deadline` at most for the connection before it to be made; Held tells
    // whether the setting is this object's.
    XlibAuthorization(const std::optional<DisplayCookie>& cookie,
                      std::chrono::steady_clock::time_point deadline);
    ~XlibAuthorization();

    XlibAuthorization(const XlibAuthorization&) = delete;
    XlibAuthorization& operator=(const XlibAuthorization&) = delete;

    bool Held() const { return lock_.owns_lock(); }

private:
    std::unique_lock<std::timed_mutex> lock_;
};

}  // namespace Desktop
}  // namespace Vorn
