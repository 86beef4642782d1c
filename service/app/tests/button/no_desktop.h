#pragma once

#include <optional>

#include "vorn/process/session_user.h"

// While it lives nobody has the desktop (Processes::SetSessionUserLookup): what the functions ask
// of the desktop fails at once, and no desktop helper starts.
struct NoDesktop {
    NoDesktop() {
        Vorn::Processes::SetSessionUserLookup(
            [] { return std::optional<Vorn::Processes::SessionUser>(); });
    }
    ~NoDesktop() { Vorn::Processes::SetSessionUserLookup({}); }
    NoDesktop(const NoDesktop&) = delete;
    NoDesktop& operator=(const NoDesktop&) = delete;
};
