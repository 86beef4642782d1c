#pragma once

#include <string>

namespace libs {
namespace button {

// The service's program folder (application.dir of the application's configuration), where the
// plug-ins and the cursor files live; empty when there is no application.
std::string ProgramFolderFromApplication();

}  // namespace button
}  // namespace libs
