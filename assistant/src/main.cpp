/*
 * Prepares the process environment before the application object is constructed, then hands
 * control to the framework's run function.
 */
#include "view/start_environment.h"
#include "view/vellix_view.h"
#include "vorn/application/program_entry.h"
#include "vorn/application/program_exports.h"

VORN_DEFINE_PROGRAM_EXPORTS();

int main(int argc, char** argv) {
    PrepareStartEnvironment();
    VellixView application;
    return Vorn::RunApplication(application, argc, argv);
}
