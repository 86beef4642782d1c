#pragma once

#include <optional>
#include <string>
#include <vector>

namespace libs::common::utils {

// What a launcher (.desktop) file says about the application it starts.
struct DesktopEntry {
    // The names it is shown under: Name, then each translated Name[...], in file order.
    std::vector<std::string> names;
    // The command (Exec) split into its argument vector, field codes (%f, %U, ...) left out.
    std::vector<std::string> command;
};

// The application entry of the file; nothing when the file cannot be read, is not of the type
// Application, is hidden from menus (Hidden or NoDisplay), or has no usable Exec.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path);

// The Exec value (already unescaped as a string value) split into arguments by its quoting rules,
// with the field codes left out and "%%" turned into "%". Nothing for unbalanced quotes.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec);

}  // namespace libs::common::utils
