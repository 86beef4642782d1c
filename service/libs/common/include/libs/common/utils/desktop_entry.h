#pragma once

#include <optional>
#include <string>
#include <vector>

namespace libs::common::utils {

// What a launcher (.desktop) file says about the application it starts.
struct DesktopEntry {
    // The names it is shown under: Name, then each translated Name[...], in file order.
    std::vector<std::string> names;
    // The command (Exec) split into its argument vector, its field codes expanded (SplitExec)
    // for no file or URL.
    std::vector<std::string> command;
    std::string tryExec;        // TryExec: the program that must be installed for it to count
    std::string workingFolder;  // Path: the folder the program runs in
    std::vector<std::string> categories;  // Categories, in file order
    std::vector<std::string> mimeTypes;   // MimeType: the types it opens
    bool noDisplay = false;               // NoDisplay: left out of menus, still opens its types
    bool terminal = false;                // Terminal: runs in a terminal window
};

// The application entry of the file, read with the caller's rights (a link is followed); nothing
// when the file cannot be read, is not a regular file, is larger than 256 KiB, is not of the type
// Application, is deleted (Hidden), or has no usable Exec.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path);

// The URL that a launcher of the type Link opens (its URL), the file read as ReadDesktopEntry
// reads it; nothing when it cannot be read, is of another type, is deleted (Hidden) or names no
// URL.
std::optional<std::string> ReadLinkUrl(const std::string& path);

// The items of a list value ("a;b;c;"), empty items left out.
std::vector<std::string> SplitList(const std::string& value);

// What the field codes of an Exec value that name the launcher itself stand for.
struct ExecFields {
    std::string name;      // %c: the Name
    std::string icon;      // %i: "--icon" and the Icon, as two arguments
    std::string location;  // %k: the launcher file
};

// The Exec value (already unescaped as a string value) split into arguments by its quoting rules,
// with "%%" turned into "%", %c, %k and %i expanded from `fields`, and the others (the files and
// URLs to open, of which there are none, and the deprecated codes) left out; an argument that was
// nothing but such codes goes whole. Nothing for unbalanced quotes.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec,
                                                  const ExecFields& fields = {});

}  // namespace libs::common::utils
