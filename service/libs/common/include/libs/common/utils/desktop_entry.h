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
    std::vector<std::string> categories;  // Categories, in file order
    std::vector<std::string> mimeTypes;   // MimeType: the types it opens
    bool noDisplay = false;               // NoDisplay: left out of menus, still opens its types
    bool terminal = false;                // Terminal: runs in a terminal window
};

// The application entry of the file, read with the caller's rights (a link is followed); nothing
// when the file cannot be read, is not a regular file, is larger than 256 KiB, is not of the type
// Application, is deleted (Hidden), or has no usable Exec.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path);

// The items of a list value ("a;b;c;"), empty items left out.
std::vector<std::string> SplitList(const std::string& value);

// The Exec value (already unescaped as a string value) split into arguments by its quoting rules,
// with the field codes left out and "%%" turned into "%". Nothing for unbalanced quotes.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec);

}  // namespace libs::common::utils
