#include "libs/common/utils/desktop_entry.h"

#include <sstream>

#include "vorn/process/plain_file.h"

namespace libs::common::utils {

namespace {

// A launcher file is a few kilobytes, with its translations a few dozen.
constexpr std::size_t kLargestLauncher = 256 * 1024;

// A string value with its escapes (\s \n \t \r \\) resolved.
std::string Unescape(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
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

// Drops the field codes of one argument; an argument that was only a field code is dropped whole.
std::optional<std::string> WithoutFieldCodes(const std::string& argument, bool quoted) {
    std::string result;
    bool hadCode = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%' || quoted) {
            result += argument[i];
        } else if (i + 1 < argument.size() && argument[i + 1] == '%') {
            result += '%';
            ++i;
        } else {
            hadCode = true;
            ++i;  // the code's letter
        }
    }
    if (hadCode && result.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::optional<std::vector<std::string>> SplitExec(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, inQuotes = false, quoted = false;
    const auto finish = [&] {
        if (inArgument) {
            if (auto argument = WithoutFieldCodes(current, quoted)) {
                arguments.push_back(*argument);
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
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == '"') {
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
    finish();
    return arguments;
}

std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    std::istringstream list(value);
    for (std::string item; std::getline(list, item, ';');) {
        item = Trim(item);
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path) {
    // Followed links are safe: the launchers are read with the rights of their folders' user.
    std::string text;
    if (Vorn::Processes::ReadPlainFile(path, kLargestLauncher, text,
                                       Vorn::Processes::FinalLink::Follow) !=
        Vorn::Processes::PlainFileRead::Read) {
        return std::nullopt;
    }
    std::istringstream file(text);
    DesktopEntry entry;
    std::string type, exec;
    bool inMainGroup = false, hidden = false;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Unescape(Trim(line.substr(equals + 1)));
        if (key == "Type") {
            type = value;
        } else if (key == "Exec") {
            exec = value;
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
            entry.names.push_back(value);
        }
    }
    if (type != "Application" || hidden) {
        return std::nullopt;
    }
    auto command = SplitExec(exec);
    if (!command || command->empty()) {
        return std::nullopt;
    }
    entry.command = std::move(*command);
    return entry;
}

}  // namespace libs::common::utils
