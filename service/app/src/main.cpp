#include <clocale>

#include "server_app.h"
#include "vorn/application/program_entry.h"
#include "vorn/application/program_exports.h"
#include "vorn/system/environment.h"

VORN_DEFINE_PROGRAM_EXPORTS();

namespace {

// Character classification follows the user's locale from the start.
const bool kLocaleSet = std::setlocale(LC_CTYPE, "") != nullptr;

}  // namespace

int main(int argc, char** argv) {
    (void)kLocaleSet;
    // The session's environment as it came, for the programs started for its user, kept while
    // this is the only thread.
    Vorn::Environment::KeepStartingEnvironment();
    ServerApp application;
    application.SetConfigSearchMode(1);
    return Vorn::RunApplication(application, argc, argv);
}
