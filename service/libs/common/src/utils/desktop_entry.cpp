/*
 * Reads launcher files in the desktop entry format. ReadMainGroup yields the key and value pairs
 * of the main group, with string escapes already resolved. ReadDesktopEntry turns them into a
 * program launcher and ReadLinkUrl into the address of a link; both give nothing for a hidden file
 * or one of another type. SplitExec breaks the Exec value into arguments and has ExpandFieldCodes
 * fill in name, icon and location, so quoting is handled after the string escapes.
 */
#include "libs/common/utils/desktop_entry.h"

#include <sstream>
#include <utility>

#include "vorn/process/plain_file.h"

namespace libs::common::utils {

namespace {

// A launcher file is a few kilobytes, with its translations a few dozen.
constexpr std::size_t kLargestLauncher = 256 * 1024;

// A string value with its escapes (\s \n \t \r \\) resolved.
std::string Unescape(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        // Moving past the escaped character keeps it from starting another escape: two backslashes
        // and an "n" give one backslash and the letter, not a line feed.
        const char next = value[++i];
        switch (next) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            default:
                text += next;
                break;  // "\\" and anything the format leaves to Exec
        }
    }
    return text;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One argument with its field codes expanded or dropped; none when it was codes alone and they
// came to nothing.
std::vector<std::string> ExpandFieldCodes(const std::string& argument, bool quoted,
                                          const ExecFields& fields) {
    // Field codes inside a quoted argument are left as plain text.
    if (quoted) {
        return {argument};
    }
    // The one code that can become two arguments, and only when it stands alone; with no icon it
    // becomes none.
    if (argument == "%i") {
        return fields.icon.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{"--icon", fields.icon};
    }
    std::string result;
    bool hadCode = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            result += argument[i];
        } else if (i + 1 < argument.size() && argument[i + 1] == '%') {
            // A doubled percent sign is a literal and does not count as a code: "100%%" gives
            // "100%".
            result += '%';
            ++i;
        } else {
            hadCode = true;
            // Codes other than c and k come to nothing, as does a lone percent sign at the end:
            // "--file=%f" becomes "--file=".
            const char code = i + 1 < argument.size() ? argument[++i] : '\0';
            result += code == 'c' ? fields.name : code == 'k' ? fields.location : std::string();
        }
    }
    // "%U" alone would leave an empty argument, which the program could take for a file name, so
    // it is dropped.
    if (hadCode && result.empty()) {
        return {};
    }
    return {result};
}

// The keys of the file's [Desktop Entry] group with their string values, in file order; nothing
// when the file cannot be read.
std::optional<std::vector<std::pair<std::string, std::string>>> ReadMainGroup(
    const std::string& path) {
    // Followed links are safe: the launchers are read with the rights of their folders' user.
    std::string text;
    if (Vorn::Processes::ReadPlainFile(path, kLargestLauncher, text,
                                       Vorn::Processes::FinalLink::Follow) !=
        Vorn::Processes::PlainFileRead::Read) {
        return std::nullopt;
    }
    std::istringstream file(text);
    std::vector<std::pair<std::string, std::string>> group;
    bool inMainGroup = false;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Another header switches the group off, so that the Name or Exec of an action does
            // not replace the launcher's own.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inMainGroup && equals != std::string::npos) {
            // Split at the first '=', so values may contain more of them. Trimming comes before
            // unescaping, which lets a blank written as "\s" survive at either end.
            group.emplace_back(Trim(line.substr(0, equals)),
                               Unescape(Trim(line.substr(equals + 1))));
        }
    }
    return group;
}

}  // namespace

// Splits at blanks outside quotes, and gives nothing at all when a quote is left open. With the
// text app "two words" %U the result is "app" and "two words".
std::optional<std::vector<std::string>> SplitExec(const std::string& exec,
                                                  const ExecFields& fields) {
    std::vector<std::string> arguments;
    std::string current;
    // inQuotes ends at the closing quote, while quoted lasts until the argument ends, so one
    // quoted piece exempts the whole argument from field codes.
    bool inArgument = false, inQuotes = false, quoted = false;
    const auto finish = [&] {
        // Runs of blanks call this repeatedly; without inArgument they would yield empty
        // arguments.
        if (inArgument) {
            for (std::string& argument : ExpandFieldCodes(current, quoted, fields)) {
                arguments.push_back(std::move(argument));
            }
        }
        current.clear();
        inArgument = quoted = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // Inside quotes a backslash makes the next character literal, so an escaped quote
                // does not end the quoted part.
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == '"') {
            // inArgument is set by the quote itself, so that "" yields an empty argument instead
            // of none.
            inQuotes = inArgument = quoted = true;
        } else if (c == ' ' || c == '\t') {
            finish();
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inQuotes) {
        return std::nullopt;
    }
    // The last argument has no blank after it to finish it.
    finish();
    return arguments;
}

std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    std::istringstream list(value);
    for (std::string item; std::getline(list, item, ';');) {
        // Blank items vanish, including the one after a closing separator: "a; b;;" gives "a" and
        // "b".
        item = Trim(item);
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path) {
    const auto group = ReadMainGroup(path);
    if (!group) {
        return std::nullopt;
    }
    DesktopEntry entry;
    std::string type, exec;
    ExecFields fields;
    fields.location = path;
    bool hidden = false;
    // A key that comes twice takes its last value, except for names, which are collected.
    for (const auto& [key, value] : *group) {
        if (key == "Type") {
            type = value;
        } else if (key == "Exec") {
            exec = value;
        } else if (key == "TryExec") {
            entry.tryExec = value;
        } else if (key == "Path") {
            entry.workingFolder = value;
        } else if (key == "Icon") {
            fields.icon = value;
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "NoDisplay") {
            entry.noDisplay = value == "true";
        } else if (key == "Terminal") {
            entry.terminal = value == "true";
        } else if (key == "Categories") {
            entry.categories = SplitList(value);
        } else if (key == "MimeType") {
            entry.mimeTypes = SplitList(value);
        } else if ((key == "Name" || key.compare(0, 5, "Name[") == 0) && !value.empty()) {
            // Translated names such as "Name[de]" are kept here as well, but only the plain Name
            // fills the %c code.
            entry.names.push_back(value);
            fields.name = key == "Name" ? value : fields.name;
        }
    }
    if (type != "Application" || hidden) {
        return std::nullopt;
    }
    // Split only after the loop, since Name and Icon may follow Exec in the file and are needed
    // for its field codes.
    auto command = SplitExec(exec, fields);
    // Users of the entry read command.front() without a check, so an empty command must not get
    // through.
    if (!command || command->empty()) {
        return std::nullopt;
    }
    entry.command = std::move(*command);
    return entry;
}

std::optional<std::string> ReadLinkUrl(const std::string& path) {
    const auto group = ReadMainGroup(path);
    if (!group) {
        return std::nullopt;
    }
    std::string type, url;
    bool hidden = false;
    for (const auto& [key, value] : *group) {
        if (key == "Type") {
            type = value;
        } else if (key == "URL") {
            url = value;
        } else if (key == "Hidden") {
            hidden = value == "true";
        }
    }
    // A link without an address is refused like one of the wrong type.
    if (type != "Link" || hidden || url.empty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace libs::common::utils
