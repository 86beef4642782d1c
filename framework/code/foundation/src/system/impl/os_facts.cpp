/*
 * Turns the uname fields and the os-release text into one OsFacts value and derives display
 * strings from it. ReadOsFacts does the input; the parsers and the Linux... functions work only on
 * what they are passed, so they can be called with made-up facts. LinuxFullName sits on top: it
 * joins the product name, the display version, the parsed kernel numbers and the architecture.
 * Missing input is not reported as an error but shows up as empty strings, zeros or "Unknown".
 */
#include "system/impl/os_facts.h"

#include <sys/utsname.h>

#include <cctype>
#include <sstream>

#include "system/impl/system_file.h"

namespace Vorn {
namespace Linux {
namespace {

// Undoes the shell-like quoting of one os-release value.
std::string UnquoteValue(const std::string& raw) {
    // Quotes are removed only as a matching pair. The size test keeps a value that is one lone
    // quote character from counting as both its opening and its closing quote.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
        const char quote = raw.front();
        std::string value;
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 2 < raw.size()) {
                ++i;
            }
            value += raw[i];
        }
        return value;
    }
    return raw;
}

bool IsValidKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    for (char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

std::string Lookup(const OsFacts& facts, const char* key) {
    auto found = facts.osRelease.find(key);
    return found == facts.osRelease.end() ? std::string() : found->second;
}

// Reads the digits at position, advancing past them; 0 when there are none or too many.
uint32_t ReadNumber(const std::string& text, std::size_t& position) {
    uint64_t value = 0;
    std::size_t start = position;
    while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]))) {
        value = value * 10 + static_cast<uint64_t>(text[position] - '0');
        // Once too large, the value is pinned just above the 32-bit range. Each further digit
        // exceeds the limit again, so the 64-bit value cannot overflow however long the digit run
        // is, and position still moves past all of it.
        if (value > UINT32_MAX) {
            value = UINT32_MAX + uint64_t{1};
        }
        ++position;
    }
    return position == start || value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

}  // namespace

std::map<std::string, std::string> ParseOsRelease(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto begin = line.find_first_not_of(" \t");
        if (begin == std::string::npos || line[begin] == '#') {
            continue;
        }
        // A line holding only a carriage return has a begin but no end here. The wrapped
        // subtraction still gives text without '=', so the line is dropped below.
        auto end = line.find_last_not_of(" \t\r");
        line = line.substr(begin, end - begin + 1);
        auto equals = line.find('=');
        if (equals == std::string::npos || !IsValidKey(line.substr(0, equals))) {
            continue;
        }
        // A key that occurs twice keeps its last value. Only the first '=' separates, so later
        // ones belong to the value.
        values[line.substr(0, equals)] = UnquoteValue(line.substr(equals + 1));
    }
    return values;
}

std::array<uint32_t, 4> ParseKernelRelease(const std::string& release) {
    std::array<uint32_t, 4> numbers{};
    std::size_t position = 0;
    // Stops at the first part not followed by a dot, leaving the remaining parts 0: "6.1-rc2"
    // gives 6, 1, 0 and, as no digit follows the dash, revision 0.
    for (int part = 0; part < 3; ++part) {
        numbers[part] = ReadNumber(release, position);
        if (position >= release.size() || release[position] != '.') {
            break;
        }
        ++position;
    }
    while (
        position < release.size() &&
        (std::isdigit(static_cast<unsigned char>(release[position])) || release[position] == '.')) {
        ++position;
    }
    if (position < release.size() && release[position] == '-') {
        ++position;
        numbers[3] = ReadNumber(release, position);
    }
    return numbers;
}

std::string LinuxOsName(const OsFacts& facts) {
    std::string name = Lookup(facts, "NAME");
    if (name.empty()) {
        name = facts.kernelName;
    }
    return name.empty() ? "Unknown" : name;
}

std::string LinuxEditionId(const OsFacts& facts) {
    return Lookup(facts, "VARIANT");
}

std::string LinuxDisplayVersion(const OsFacts& facts) {
    std::string version = Lookup(facts, "VERSION");
    return version.empty() ? Lookup(facts, "VERSION_ID") : version;
}

std::string LinuxProductName(const OsFacts& facts) {
    std::string edition = LinuxEditionId(facts);
    return edition.empty() ? LinuxOsName(facts) : LinuxOsName(facts) + " " + edition;
}

std::string LinuxArchitecture(const std::string& machine) {
    static const std::map<std::string, std::string> kNames = {
        {"x86_64", "X64"}, {"amd64", "X64"},   {"i386", "X86"},      {"i486", "X86"},
        {"i586", "X86"},   {"i686", "X86"},    {"aarch64", "ARM64"}, {"arm64", "ARM64"},
        {"ia64", "IA64"},  {"alpha", "ALPHA"}, {"mips", "MIPS"},     {"mips64", "MIPS"},
        {"ppc", "PPC"},    {"ppc64", "PPC"},   {"ppc64le", "PPC"},
    };
    auto found = kNames.find(machine);
    if (found != kNames.end()) {
        return found->second;
    }
    // Must come after the table, or "arm64" would end up as "ARM". Here "armv7l" gives "ARM". An
    // empty machine is fine for compare at offset 0 and falls through to the next test.
    if (machine.compare(0, 3, "arm") == 0) {
        return "ARM";
    }
    if (machine.empty()) {
        return "Unknown";
    }
    std::string upper = machine;
    for (char& c : upper) {
        // toupper is undefined for negative values other than EOF, hence the step through unsigned
        // char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

std::string LinuxFullName(const OsFacts& facts) {
    std::ostringstream text;
    // With a global locale that groups digits, a kernel number such as 1234 could otherwise be
    // written with a separator.
    text.imbue(std::locale::classic());
    text << LinuxProductName(facts) << " ";
    std::string display = LinuxDisplayVersion(facts);
    if (!display.empty()) {
        text << display << "-";
    }
    auto version = ParseKernelRelease(facts.kernelRelease);
    text << version[0] << "." << version[1] << "." << version[2] << "." << version[3] << "-"
         << LinuxArchitecture(facts.machine);
    return text.str();
}

OsFacts ReadOsFacts(const std::string& etcOsRelease, const std::string& libOsRelease) {
    OsFacts facts;
    struct utsname names {};
    if (::uname(&names) == 0) {
        facts.kernelName = names.sysname;
        facts.kernelRelease = names.release;
        facts.machine = names.machine;
    }
    auto text = ReadSystemFile(etcOsRelease, 64 * 1024);
    // The second path is tried only when the first read gives nothing; the two files are not
    // merged. If both fail, osRelease stays empty and LinuxOsName falls back to the kernel name.
    if (!text) {
        text = ReadSystemFile(libOsRelease, 64 * 1024);
    }
    if (text) {
        facts.osRelease = ParseOsRelease(*text);
    }
    return facts;
}

}  // namespace Linux
}  // namespace Vorn
