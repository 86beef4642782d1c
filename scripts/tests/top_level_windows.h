#pragma once

#include <string>
#include <vector>

namespace vellix::testing {

// A window of the desktop as a user sees it, without a window manager: a child of the root window.
struct TopLevelWindow {
    std::string name;
    int width = 0;
    int height = 0;
};

// The viewable top-level windows of an X display; none when it cannot be opened.
std::vector<TopLevelWindow> ViewableTopLevelWindows(const std::string& display);

}  // namespace vellix::testing
