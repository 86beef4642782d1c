/*
 * Reads and writes the INI format for a file-backed configuration. ReadStream takes the whole text
 * and walks it once, joining section and name into "section.name" keys; WriteStream splits the
 * keys at the first dot again. Comments and blank lines are not stored, so a save drops them.
 */
#include "vorn/config/ini_file_configuration.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>

namespace Vorn {

namespace {

// std::isspace is undefined for negative values, which bytes above 127 can be where char is
// signed. Line feeds count as space too.
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trim(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Where the line holding position ends: at its line feed, or at the end of the text.
std::size_t LineEnd(const std::string& text, std::size_t position) {
    return std::min(text.find('\n', position), text.size());
}

// The text from begin to the line end lineEnd. A carriage return before the line feed belongs
// to the line end, so files written with CR LF read as if they had LF alone.
std::string LineText(const std::string& text, std::size_t begin, std::size_t lineEnd) {
    std::size_t end = lineEnd;
    if (end < text.size() && end > begin && text[end - 1] == '\r') {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Inserting a buffer that yields no characters would set the fail bit on text, hence the peek
// first.
std::string ReadAll(std::istream& in) {
    std::ostringstream text;
    if (in.rdbuf() != nullptr && in.peek() != std::istream::traits_type::eof()) {
        text << in.rdbuf();
    }
    return text.str();
}

// A line break inside a value would start a new item at the next load, so each one becomes a
// space.
std::string OnOneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

}  // namespace

IniFileConfiguration::IniFileConfiguration() = default;

IniFileConfiguration::IniFileConfiguration(const std::string& path)
    : IniFileConfiguration(path, false) {}

IniFileConfiguration::IniFileConfiguration(const std::string& path, bool createIfMissing) {
    LoadKeepingError(path, createIfMissing);
}

IniFileConfiguration::IniFileConfiguration(std::istream& in) {
    try {
        Load(in);
    } catch (const std::exception&) {
        // What was read before the failure stays.
    }
}

IniFileConfiguration::~IniFileConfiguration() = default;

void IniFileConfiguration::ReadStream(std::istream& in) {
    // FileConfiguration::Load holds its mutex during this call. The MemoryConfiguration versions
    // are named outright because the overrides auto-save, which would lock that mutex again.
    MemoryConfiguration::Clear();
    const std::string text = ReadAll(in);
    std::string section;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            break;
        }
        // Comments are seen only where an item may begin: "a=1 ;x" has the value "1 ;x".
        if (text[at] == '#' || text[at] == ';') {
            at = LineEnd(text, at);
            continue;
        }
        if (text[at] == '[') {
            // What follows the "]" on the same line is read as the next item.
            const std::size_t end = std::min(text.find_first_of("]\n", at + 1), text.size());
            section = Trim(text, at + 1, end);
            at = end < text.size() && text[end] == ']' ? end + 1 : end;
            continue;
        }
        const std::size_t keyEnd = std::min(text.find_first_of("=\n", at), text.size());
        const std::string name = Trim(text, at, keyEnd);
        std::string value;
        if (keyEnd < text.size() && text[keyEnd] == '=') {
            at = LineEnd(text, keyEnd);
            // The value is not trimmed: "a = b" gives the name "a" and the value " b".
            value = LineText(text, keyEnd + 1, at);
        } else {
            at = keyEnd;
        }
        // Added, not set, so a repeated name collects several values, which WriteStream writes as
        // one line each.
        MemoryConfiguration::AddRaw(section.empty() ? name : section + "." + name, value);
    }
}

void IniFileConfiguration::WriteStream(std::ostream& out) {
    std::string lastSection;
    for (const auto& entry : Snapshot()) {
        const std::string& key = entry.first;
        // "net.proxy.host" becomes "proxy.host" under [net], which reads back as the same key.
        const std::size_t dot = key.find('.');
        const std::string section = dot == std::string::npos ? std::string() : key.substr(0, dot);
        const std::string name = dot == std::string::npos ? key : key.substr(dot + 1);
        // A key without a dot that follows a section gets the header "[]", which ReadStream reads
        // as no section.
        if (section != lastSection) {
            out << '[' << OnOneLine(section) << "]\n";
            lastSection = section;
        }
        const std::string safeName = OnOneLine(name);
        for (const std::string& value : entry.second) {
            out << safeName << '=' << OnOneLine(value) << '\n';
        }
    }
    out.flush();
}

}  // namespace Vorn
