#include "xlib_authorization.h"

#include <X11/Xlib.h>

#include <string>

namespace Vorn {
namespace Desktop {

namespace {

// Held from the setting of the library's authorisation until it is cleared again.
std::timed_mutex authorizationMutex;

// A protocol name no server implements, with the one byte of data the library requires.
const DisplayCookie kNoCookie{"NO-AUTHORIZATION", std::string(1, '\0')};

void SetAuthorization(const DisplayCookie& cookie) {
    std::string name = cookie.name, data = cookie.data;  // the library's call takes them mutable
    XSetAuthorization(name.data(), static_cast<int>(name.size()), data.data(),
                      static_cast<int>(data.size()));
}

}  // namespace

XlibAuthorization::XlibAuthorization(const std::optional<DisplayCookie>& cookie,
                                     std::chrono::steady_clock::time_point deadline)
    : lock_(authorizationMutex, deadline) {
    if (lock_.owns_lock()) {
        SetAuthorization(cookie && !cookie->name.empty() && !cookie->data.empty() ? *cookie
                                                                                  : kNoCookie);
    }
}

XlibAuthorization::~XlibAuthorization() {
    if (lock_.owns_lock()) {
        XSetAuthorization(nullptr, 0, nullptr, 0);
    }
}

}  // namespace Desktop
}  // namespace Vorn
