#pragma once

namespace Vorn {
namespace Linux {
namespace Logind {

// logind's names on the system bus that the seat0 lookup and its watch both use.
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kSeatZero = "/org/freedesktop/login1/seat/seat0";
constexpr const char* kSeatInterface = "org.freedesktop.login1.Seat";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

}  // namespace Logind
}  // namespace Linux
}  // namespace Vorn
