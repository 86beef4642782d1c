/*
 * Turns service settings into the text of a systemd unit and back. RenderUnit writes much of it
 * twice: as directives that systemd acts on, and as X- keys that keep the registered values, with
 * texts percent-encoded. ParseUnit cuts the text into a map by section and key and prefers the X-
 * keys, falling back to systemd's own for the display name and the command line. The start type
 * has no key: it is read from WantedBy and RefuseManualStart. A key or an encoding changed in one
 * direction must therefore change in the other.
 */
#include "system/impl/unit_file.h"

#include <cstdlib>
#include <sstream>

#include "vorn/string/string_util.h"

namespace Vorn {
namespace {

// Our own keys carry the registered texts exactly; systemd ignores keys that begin with "X-".
constexpr const char* kDisplayNameKey = "X-VornDisplayName";
constexpr const char* kDescriptionKey = "X-VornDescription";
constexpr const char* kDependenciesKey = "X-VornDependencies";
constexpr const char* kServiceTypeKey = "X-VornServiceType";
constexpr const char* kDelayedStartKey = "X-VornDelayedStart";
constexpr const char* kCommandLineKey = "X-VornCommandLine";
constexpr const char* kBootTarget = "multi-user.target";

// Values of UnitSettings::startType. RenderUnit tests for 0 and 2; any other value is written like
// manual and reads back as 1.
constexpr int kAuto = 0;
constexpr int kManual = 1;
constexpr int kDisabled = 2;

// Percent-encodes what a unit file line could misread: %, backslashes (line continuation) and
// blanks (list separator).
std::string Encode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The byte is unsigned, so c >> 4 stays within 0 to 15 and UTF-8 bytes from 0x80 up pass
        // unchanged. A blank (0x20) becomes "%20", which lets a list of encoded names be split at
        // blanks again.
        if (c == '%' || c == '\\' || c == ' ' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' with fewer than two characters after it is kept as it stands. In "a%20b" the '%'
        // is at 1, "20" is read as hexadecimal and gives a blank, and the loop goes on at 'b'.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One argument of ExecStart=: quoted, with systemd's escapes, specifiers and variables disarmed.
std::string ExecArgument(const std::string& argument) {
    std::string out = "\"";
    for (char c : argument) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            // systemd reads "%%" as one percent sign and "$$" as one dollar sign, so neither
            // starts an expansion.
            case '%':
                out += "%%";
                break;
            case '$':
                out += "$$";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Description= expands specifiers and a trailing backslash would continue the line.
std::string PlainLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    // Backslashes inside the text stay. Those dropped at the end are not lost to ParseUnit, which
    // reads the display name from its X- key.
    while (!out.empty() && out.back() == '\\') {
        out.pop_back();
    }
    return out;
}

using Sections = std::map<std::string, std::vector<std::string>>;  // "Section.Key" -> values

// A repeated key keeps its values in file order. The first '=' splits the line, so "Key=A=1" under
// [Service] is stored as "A=1" under "Service.Key". Nothing is trimmed: blanks around the '='
// become part of the key or the value.
Sections ReadSections(const std::string& text) {
    Sections sections;
    std::istringstream in(text);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            sections[section + "." + line.substr(0, equals)].push_back(line.substr(equals + 1));
        }
    }
    return sections;
}

// When a key is repeated, the value furthest down the file wins. An empty value is returned as
// such; nullopt means that the key is absent.
std::optional<std::string> Last(const Sections& sections, const std::string& key) {
    const auto found = sections.find(key);
    if (found == sections.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

}  // namespace

bool IsValidServiceName(const std::string& name) {
    // The name becomes part of a path: with '/' not among the allowed characters, it cannot point
    // into another folder. The limit of 200 leaves room for ".service" and the affixes of a
    // temporary file within the 255 bytes Linux file systems commonly allow for a name.
    if (name.empty() || name.size() > 200 || name[0] == '.' || name[0] == '-') {
        return false;
    }
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
                             c == ':' || c == '@';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool IsUnitSafeText(const std::string& text) {
    for (unsigned char c : text) {
        // A line feed (0x0A) would end the line and let the rest be read as another directive.
        // Bytes from 0x80 up pass, so UTF-8 text is accepted.
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    // Tells an empty argument from no argument, which an empty `current` cannot: a "" b gives
    // three arguments, while a run of blanks adds none.
    bool inArgument = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // A backslash before anything but a quote is an ordinary character, so C:\dir stays
        // intact. The extra ++i steps over the quote, which would otherwise switch `quoted`.
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                arguments.push_back(current);
            }
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it to push it. An unclosed quote runs to the end of the
    // text and is not reported.
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

std::string RenderUnit(const UnitSettings& settings) {
    std::ostringstream unit;
    std::string dependencyUnits;
    std::string dependencyNames;
    for (const auto& name : settings.dependencies) {
        // The names "a" and "b" give "a.service b.service" for systemd, and "a b" for the X- key.
        dependencyUnits += (dependencyUnits.empty() ? "" : " ") + name + ".service";
        dependencyNames += (dependencyNames.empty() ? "" : " ") + Encode(name);
    }
    const bool startsAtBoot = settings.startType == kAuto;
    unit << "[Unit]\n";
    unit << "Description=" << PlainLine(settings.displayName) << "\n";
    // Wants= pulls the dependencies in and After= puts them first; neither implies the other. With
    // Wants=, unlike Requires=, a dependency that fails to start does not keep this service from
    // starting.
    if (!dependencyUnits.empty()) {
        unit << "Wants=" << dependencyUnits << "\nAfter=" << dependencyUnits << "\n";
    }
    if (startsAtBoot && settings.delayedStart) {
        unit << "After=" << kBootTarget << "\n";  // starts once the rest of the boot is done
    }
    // This line is also how ParseUnit tells a disabled service from a manual one.
    if (settings.startType == kDisabled) {
        unit << "RefuseManualStart=yes\n";
    }
    unit << kDisplayNameKey << "=" << Encode(settings.displayName) << "\n";
    unit << kDescriptionKey << "=" << Encode(settings.description) << "\n";
    unit << kDependenciesKey << "=" << dependencyNames << "\n";
    unit << kServiceTypeKey << "=" << settings.serviceType << "\n";
    unit << kDelayedStartKey << "=" << (settings.delayedStart ? "yes" : "no") << "\n";
    // With Type=notify systemd counts the service as started once its main process reports
    // READY=1, so a program that does not report it fails its start by time-out.
    unit << "\n[Service]\nType=notify\nNotifyAccess=main\n";
    unit << "ExecStart=";
    // The command line is split and each argument quoted anew, which loses the original quoting;
    // the X- key below keeps the registered text.
    const auto arguments = SplitCommandLine(settings.commandLine);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        unit << (i == 0 ? "" : " ") << ExecArgument(arguments[i]);
    }
    unit << "\n" << kCommandLineKey << "=" << Encode(settings.commandLine) << "\n";
    // A delay of 0 or less writes no restart lines, so it reads back as no delay at all.
    if (settings.restartDelay && *settings.restartDelay > 0) {
        unit << "Restart=on-failure\nRestartSec=" << *settings.restartDelay << "\n";
    }
    if (startsAtBoot) {
        unit << "\n[Install]\nWantedBy=" << kBootTarget << "\n";
    }
    return unit.str();
}

UnitSettings ParseUnit(const std::string& text) {
    const Sections sections = ReadSections(text);
    UnitSettings settings;
    settings.displayName = Last(sections, std::string("Unit.") + kDisplayNameKey)
                               .value_or(Last(sections, "Unit.Description").value_or(""));
    settings.displayName = Decode(settings.displayName);
    settings.description =
        Decode(Last(sections, std::string("Unit.") + kDescriptionKey).value_or(""));
    settings.commandLine = Last(sections, std::string("Service.") + kCommandLineKey)
                               .value_or(Last(sections, "Service.ExecStart").value_or(""));
    settings.commandLine = Decode(settings.commandLine);
    // Without the key the default of UnitSettings stays.
    if (const auto type = Last(sections, std::string("Unit.") + kServiceTypeKey)) {
        settings.serviceType = std::atoi(type->c_str());
    }
    // A missing key is an empty optional, which does not equal "yes" and so gives false.
    settings.delayedStart =
        Last(sections, std::string("Unit.") + kDelayedStartKey) == std::string("yes");
    if (const auto names = Last(sections, std::string("Unit.") + kDependenciesKey)) {
        for (const auto& name : Words(*names)) {
            settings.dependencies.push_back(Decode(name));
        }
    }
    if (Last(sections, "Service.Restart") == std::string("on-failure")) {
        settings.restartDelay =
            std::atoll(Last(sections, "Service.RestartSec").value_or("0").c_str());
    }
    // The presence of WantedBy decides, not its target, and it is looked at before
    // RefuseManualStart: a unit with both reads as automatic.
    if (sections.count("Install.WantedBy") != 0) {
        settings.startType = kAuto;
    } else if (EqualsIgnoreCase(Last(sections, "Unit.RefuseManualStart").value_or(""), "yes")) {
        settings.startType = kDisabled;
    } else {
        settings.startType = kManual;
    }
    return settings;
}

}  // namespace Vorn
