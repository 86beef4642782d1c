/*
 * Turns one command line into a registry operation and an exit code. The arguments are split into
 * a view, a verb and operands; the verb picks a handler, which checks its operands, resolves the
 * key text to a hive file and a path inside it, and opens that hive for reading or writing.
 * Handlers return the found and not-found codes themselves and report other problems by throwing,
 * so the step from exception to message and exit code sits in one place, RunRegCommand.
 */
#include "reg_command.h"

#include <strings.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "value_text.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

constexpr const char* kUsage =
    "usage: vorn-reg [--view 32|64] get KEY [NAME]\n"
    "       vorn-reg [--view 32|64] set KEY NAME TYPE DATA...\n"
    "       vorn-reg [--view 32|64] list KEY\n"
    "       vorn-reg [--view 32|64] delete KEY [NAME]\n"
    "KEY starts with HKLM or HKCU (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), e.g.\n"
    "HKLM\\Software\\Vorn\\Rpc\\VellixService. TYPE is one of sz, expand_sz, dword, dword_be,\n"
    "qword, binary (hexadecimal DATA), multi_sz (one DATA per item), link.\n";

// A type of its own lets RunRegCommand print the usage text for a malformed command line, but only
// the message for bad data such as a number out of range.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct Command {
    // 0 means that no --view was given; ResolveKey then leaves the path as typed, just as it does
    // for 64.
    int view = 0;
    std::string verb;
    std::vector<std::string> operands;
};

struct Target {
    // The root name chooses the file and is not part of the key path.
    HiveFile file;
    KeyPath key;
};

Command ParseCommand(const std::vector<std::string>& args) {
    Command command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The option is taken at any position, also after the verb, and the last one wins.
        if (args[i] == "--view") {
            if (i + 1 == args.size() || (args[i + 1] != "32" && args[i + 1] != "64")) {
                throw UsageError("--view takes 32 or 64");
            }
            command.view = std::stoi(args[++i]);
        } else if (command.verb.empty()) {
            command.verb = args[i];
        } else {
            command.operands.push_back(args[i]);
        }
    }
    return command;
}

bool IsRoot(const std::string& text, const char* shortName, const char* longName) {
    return strcasecmp(text.c_str(), shortName) == 0 || strcasecmp(text.c_str(), longName) == 0;
}

// Splits at the first backslash: HKLM\Software\Vorn gives the root HKLM and the path
// Software\Vorn, while HKLM alone gives an empty path.
Target ResolveKey(const std::string& text, int view) {
    const auto slash = text.find('\\');
    const std::string root = text.substr(0, slash);
    // A bare root needs its own case: npos + 1 wraps to 0, and substr would return the root name
    // as the path.
    const std::string rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    Target target;
    if (IsRoot(root, "HKLM", "HKEY_LOCAL_MACHINE")) {
        target.file = MachineHiveFile();
        target.key = ParseKeyPath(rest);
        // Only machine keys are redirected; under HKCU the view changes nothing.
        if (view == 32) {
            target.key = RedirectTo32BitView(target.key);
        }
    } else if (IsRoot(root, "HKCU", "HKEY_CURRENT_USER")) {
        target.file = UserHiveFile(geteuid());
        target.key = ParseKeyPath(rest);
    } else {
        throw UsageError("unknown registry root: " + root);
    }
    return target;
}

void RequireOperands(const Command& command, std::size_t least, std::size_t most) {
    if (command.operands.size() < least || command.operands.size() > most) {
        throw UsageError("wrong number of arguments for " + command.verb);
    }
}

// A missing name becomes the empty string, so "get KEY" asks for the same value as "get KEY" with
// an empty NAME, shown as (Default).
std::string NameOperand(const Command& command, std::size_t index) {
    return command.operands.size() > index ? command.operands[index] : std::string();
}

int Get(const Command& command, std::ostream& out, std::ostream& err) {
    RequireOperands(command, 1, 2);
    const Target target = ResolveKey(command.operands[0], command.view);
    const std::string name = NameOperand(command, 1);
    const auto value = Hive::Open(target.file, Access::Read)->GetValue(target.key, name);
    if (!value) {
        err << "vorn-reg: value not found: " << (name.empty() ? "(Default)" : name) << " in "
            << command.operands[0] << "\n";
        return kExitNotFound;
    }
    out << FormatValue(*value) << "\n";
    return kExitOk;
}

// The type, the key and the data are all checked before the hive is opened for writing, so a bad
// argument leaves the store untouched.
int Set(const Command& command, std::ostream&, std::ostream&) {
    // DATA may be absent at this point: multi_sz accepts an empty list, and ParseValue refuses it
    // for the other types.
    if (command.operands.size() < 3) {
        throw UsageError("set needs KEY NAME TYPE DATA");
    }
    const auto type = TypeFromName(command.operands[2]);
    if (!type) {
        throw UsageError("unknown value type: " + command.operands[2]);
    }
    const Target target = ResolveKey(command.operands[0], command.view);
    const Value value = ParseValue(*type, {command.operands.begin() + 3, command.operands.end()});
    auto hive = Hive::Open(target.file, Access::ReadWrite);
    hive->CreateKey(target.key, true);
    hive->SetValue(target.key, command.operands[1], value);
    return kExitOk;
}

int List(const Command& command, std::ostream& out, std::ostream&) {
    RequireOperands(command, 1, 1);
    const Target target = ResolveKey(command.operands[0], command.view);
    const auto hive = Hive::Open(target.file, Access::Read);
    // The trailing backslash tells a subkey from the tab-separated value lines that follow.
    for (const auto& name : hive->SubKeys(target.key)) {
        out << name << "\\\n";
    }
    for (const auto& entry : hive->Values(target.key)) {
        out << (entry.name.empty() ? "(Default)" : entry.name) << "\t" << TypeName(entry.value.type)
            << "\t" << FormatValue(entry.value) << "\n";
    }
    return kExitOk;
}

int Delete(const Command& command, std::ostream&, std::ostream& err) {
    RequireOperands(command, 1, 2);
    const Target target = ResolveKey(command.operands[0], command.view);
    auto hive = Hive::Open(target.file, Access::ReadWrite);
    // The number of operands decides, not their text: an empty NAME deletes the value with the
    // empty name, while no NAME at all deletes the key.
    const bool deleted = command.operands.size() == 2
                             ? hive->DeleteValue(target.key, command.operands[1])
                             : hive->DeleteKey(target.key);
    if (!deleted) {
        err << "vorn-reg: nothing to delete: " << command.operands[0]
            << (command.operands.size() == 2 ? " " + command.operands[1] : std::string()) << "\n";
        return kExitNotFound;
    }
    return kExitOk;
}

// Verbs must match in exact lower case, unlike root names, which IsRoot compares without regard to
// case.
int Dispatch(const Command& command, std::ostream& out, std::ostream& err) {
    if (command.verb == "get") {
        return Get(command, out, err);
    }
    if (command.verb == "set") {
        return Set(command, out, err);
    }
    if (command.verb == "list") {
        return List(command, out, err);
    }
    if (command.verb == "delete") {
        return Delete(command, out, err);
    }
    throw UsageError(command.verb.empty() ? "no command given"
                                          : "unknown command: " + command.verb);
}

}  // namespace

// UsageError derives from std::invalid_argument, so it has to be caught first, or the usage text
// would not be printed. Exceptions of unrelated types pass through to the caller.
int RunRegCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        return Dispatch(ParseCommand(args), out, err);
    } catch (const UsageError& error) {
        err << "vorn-reg: " << error.what() << "\n" << kUsage;
        return kExitUsage;
    } catch (const RegistryError& error) {
        err << "vorn-reg: " << error.what() << "\n";
        return error.Kind() == ErrorKind::NotFound ? kExitNotFound : kExitFailed;
    } catch (const std::invalid_argument& error) {
        // Data rejected by ParseValue ends here, for example 4294967296 for a dword.
        err << "vorn-reg: " << error.what() << "\n";
        return kExitUsage;
    }
}

}  // namespace Vorn::Registry
