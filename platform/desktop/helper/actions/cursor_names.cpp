#include "cursor_names.h"

#include <X11/Xcursor/Xcursor.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include "helper_events.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

namespace fs = std::filesystem;

// Bounds on what a theme folder (the user's own, under ~/.icons, among them) can make us read.
constexpr std::size_t kMaxThemes = 32;
constexpr std::size_t kMaxNames = 4096;
constexpr std::size_t kMaxIndexFile = 64 * 1024;
// Bounds on the search path (the session's XCURSOR_PATH, which its user sets): each theme is
// looked for in every folder, so the walk's bound on themes holds only with one on the folders.
// Xcursor's own path names five folders.
constexpr std::size_t kMaxSearchFolders = 32;
constexpr std::size_t kMaxSearchPathBytes = 8 * 1024;

// The folders of the search path in its order, "~" standing for the home folder: those that end
// within the path's first kMaxSearchPathBytes bytes, and of those the first kMaxSearchFolders; what
// is left out is logged.
std::vector<std::string> SearchFolders(const CursorThemeSearch& search) {
    std::vector<std::string> folders;
    std::size_t leftOut = 0;
    for (std::size_t start = 0; start <= search.path.size();) {
        std::size_t end = search.path.find(':', start);
        if (end == std::string::npos) {
            end = search.path.size();
        }
        std::string folder = search.path.substr(start, end - start);
        start = end + 1;
        if (folder == "~" || folder.rfind("~/", 0) == 0) {
            if (search.home.empty()) {
                continue;
            }
            folder = search.home + folder.substr(1);
        }
        if (folder.empty()) {
            continue;
        }
        if (end > kMaxSearchPathBytes || folders.size() == kMaxSearchFolders) {
            ++leftOut;
        } else {
            folders.push_back(std::move(folder));
        }
    }
    if (leftOut > 0) {
        HELPER_LOG(Failure)
            << "the cursor search path (" << search.path.size() << " bytes) names " << leftOut
            << " folders more than are looked in; cursor themes are looked for in its first "
            << folders.size() << " folders only";
    }
    return folders;
}

// The themes an index.theme names on its Inherits= line of the [Icon Theme] section.
std::vector<std::string> InheritedThemes(const std::string& index) {
    std::vector<std::string> themes;
    std::istringstream lines(index);
    std::string line;
    bool inThemeSection = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            inThemeSection = line == "[Icon Theme]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inThemeSection || equals == std::string::npos ||
            line.substr(0, line.find_last_not_of(" \t", equals - 1) + 1) != "Inherits") {
            continue;
        }
        std::string theme;
        for (const char c : line.substr(equals + 1) + ",") {
            if (c == ',' || c == ';' || c == ' ' || c == '\t') {
                if (IsThemeName(theme)) {
                    themes.push_back(theme);
                }
                theme.clear();
            } else {
                theme += c;
            }
        }
    }
    return themes;
}

// An index.theme of at most kMaxIndexFile bytes, read as a plain file: a FIFO or device in the
// user's themes holds nothing up.
bool ReadIndexFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                 static_cast<std::size_t>(status.st_size) <= kMaxIndexFile;
    if (whole) {
        text.resize(kMaxIndexFile + 1);
        const ssize_t count = read(fd, &text[0], text.size());
        whole = count >= 0 && static_cast<std::size_t>(count) <= kMaxIndexFile;
        text.resize(whole ? static_cast<std::size_t>(count) : 0);
    }
    close(fd);
    return whole;
}

void AddCursorFiles(const fs::path& folder, std::set<std::string>& names) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code statError;
        if (names.size() < kMaxNames && name.front() != '.' &&
            entry->is_regular_file(statError)) {  // through a link: most names are links
            names.insert(name);
        }
    }
}

}  // namespace

bool IsThemeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

const std::vector<std::string>& CoreCursorFontNames() {
    // In the order of the font's glyphs.
    static const std::vector<std::string> names = [] {
        std::istringstream text(
            "X_cursor arrow based_arrow_down based_arrow_up boat bogosity bottom_left_corner "
            "bottom_right_corner bottom_side bottom_tee box_spiral center_ptr circle clock "
            "coffee_mug cross cross_reverse crosshair diamond_cross dot dotbox double_arrow "
            "draft_large draft_small draped_box exchange fleur gobbler gumby hand1 hand2 "
            "heart icon iron_cross left_ptr left_side left_tee leftbutton ll_angle lr_angle "
            "man middlebutton mouse pencil pirate plus question_arrow right_ptr right_side "
            "right_tee rightbutton rtl_logo sailboat sb_down_arrow sb_h_double_arrow "
            "sb_left_arrow sb_right_arrow sb_up_arrow sb_v_double_arrow shuttle sizing "
            "spider spraycan star target tcross top_left_arrow top_left_corner "
            "top_right_corner top_side top_tee trek ul_angle umbrella ur_angle watch xterm");
        std::vector<std::string> split;
        for (std::string name; text >> name;) {
            split.push_back(name);
        }
        return split;
    }();
    return names;
}

std::vector<std::string> ThemeCursorNames(const CursorThemeSearch& search) {
    const std::vector<std::string> folders = SearchFolders(search);
    std::vector<std::string> themes;
    if (IsThemeName(search.theme)) {
        themes.push_back(search.theme);
    }
    themes.push_back("default");
    std::set<std::string> looked;
    std::set<std::string> names;
    // Breadth first; a theme inherited twice (or in a circle) is looked at once.
    for (std::size_t next = 0; next < themes.size() && looked.size() < kMaxThemes; ++next) {
        const std::string theme = themes[next];
        if (!looked.insert(theme).second) {
            continue;
        }
        bool inheritsRead = false;
        for (const std::string& folder : folders) {
            const fs::path themeFolder = fs::path(folder) / theme;
            AddCursorFiles(themeFolder / "cursors", names);
            std::string index;
            // The first index.theme along the path says what the theme inherits.
            if (!inheritsRead && ReadIndexFile((themeFolder / "index.theme").string(), index)) {
                inheritsRead = true;
                for (const std::string& inherited : InheritedThemes(index)) {
                    themes.push_back(inherited);
                }
            }
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<std::string> CursorNames(Display* display) {
    CursorThemeSearch search;
    search.path = XcursorLibraryPath() ? XcursorLibraryPath() : "";
    const char* home = std::getenv("HOME");
    search.home = home ? home : "";
    // XCURSOR_THEME first, else the display's Xcursor.theme resource, as Xcursor takes them.
    const char* theme =
        display != nullptr ? XcursorGetTheme(display) : std::getenv("XCURSOR_THEME");
    search.theme = theme ? theme : "";
    const std::vector<std::string> themeNames = ThemeCursorNames(search);
    std::vector<std::string> core = CoreCursorFontNames();
    std::sort(core.begin(), core.end());
    std::vector<std::string> names;
    std::set_union(core.begin(), core.end(), themeNames.begin(), themeNames.end(),
                   std::back_inserter(names));
    return names;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
