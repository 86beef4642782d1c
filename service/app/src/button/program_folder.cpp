/*
 * Supplies the program's folder from the global application's configuration.
 */
#include "button/program_folder.h"

#include "vorn/application/global_application.h"
#include "vorn/config/layered_configuration.h"

namespace libs {
namespace button {

std::string ProgramFolderFromApplication() {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    // An empty result stands for a missing application, configuration or key alike;
    // PluginManager::Scan then finds no plug-ins.
    if (!application || !application->GetConfiguration()) {
        return {};
    }
    return application->GetConfiguration()->GetString("application.dir", "");
}

}  // namespace button
}  // namespace libs
