// The command-line options of a server application.
#include <string>

#include "server_application_state.h"
#include "vorn/application/server_application.h"
#include "vorn/foundation/exception.h"
#include "vorn/option/option.h"
#include "vorn/option/option_set.h"
#include "vorn/string/string_util.h"

namespace Vorn {

namespace {

// The numbers have to agree with StartTypeOf, which maps them to the unit's start type. Case does
// not matter: "AutoDelay" is lowered to "autodelay" and gives 2.
int32_t StartupMode(const std::string& argument) {
    const std::string mode = ToLower(argument);
    if (mode == "auto") {
        return 0;
    }
    if (mode == "manual") {
        return 1;
    }
    if (mode == "autodelay") {
        return 2;
    }
    // Any other word, the empty one included, is refused and not replaced by a default.
    VORN_THROW(InvalidArgumentException,
               "argument to startup option must be 'auto' or 'manual' or 'autodelay'", 0);
}

}  // namespace

// The callbacks only record what was asked for; Run acts on it once all options are processed.
// They hold a reference to the service state, so the option set must not be used after this
// application is gone.
void ServerApplication::RegisterOptions(OptionSet& options) {
    Application::RegisterOptions(options);
    ServerApplicationState& state = *serviceState_;
    const auto flag = [&options](const char* name, const char* description,
                                 OptionCallback callback) {
        options.AddOption(Option(name, "", description, false).Callback(callback));
    };
    const auto valued = [&options](const char* name, const char* description,
                                   OptionCallback callback) {
        options.AddOption(Option(name, "", description, false, true, true).Callback(callback));
    };
    flag("winService", "Run application as a WindowsService.",
         [&state](const std::string&, const std::string&) { state.winService = true; });
    // Shares one field with unregisterService, so if both are given the one processed last
    // decides.
    flag("registerService", "Register the application as a service.",
         [&state](const std::string&, const std::string&) { state.serviceAction = 1; });
    flag("unregisterService", "Unregister the application as a service.",
         [&state](const std::string&, const std::string&) { state.serviceAction = 2; });
    // Replaces the name chosen by the constructor. The display name was settled there too and does
    // not follow this change.
    valued("serviceName",
           "Specify a service name for the service (only with /registerService or "
           "/unregisterService).",
           [&state](const std::string&, const std::string& value) { state.serviceName = value; });
    valued("displayName", "Specify a display name for the service (only with /registerService).",
           [&state](const std::string&, const std::string& value) { state.displayName = value; });
    valued("description", "Specify a description for the service (only with /registerService).",
           [&state](const std::string&, const std::string& value) { state.description = value; });
    valued("startup", "Specify the startup mode for the service (only with /registerService).",
           [&state](const std::string&, const std::string& value) {
               // An exception for a bad mode leaves the callback before the assignment, so the
               // earlier value stays.
               state.startup = StartupMode(value);
           });
    valued("guardInterval", "Specify the service guard interval (only with /registerService).",
           [&state](const std::string&, const std::string& value) {
               // std::stoul throws if the text does not start with a number. A value of 0 equals
               // the default, and RegisterService then sets no restart delay.
               state.guardInterval = std::stoul(value);
           });
    // Matters only if the service already exists: RegisterService then updates it instead of
    // failing.
    flag("force", "Specify the register service when service exist (only with /registerService).",
         [&state](const std::string&, const std::string&) { state.force = true; });
}

}  // namespace Vorn
