/*
 * Checks a plug-in's path anew at each call.
 */
#include "button/plugin_info.h"

#include <system_error>

namespace libs {
namespace button {

bool PluginInfo::IsExists() const {
    std::error_code error;
    // Links are followed, so a dangling link counts as absent; a status that cannot be determined
    // gives false without throwing.
    const auto status = std::filesystem::status(Path, error);
    return std::filesystem::status_known(status) &&
           status.type() != std::filesystem::file_type::not_found;
}

}  // namespace button
}  // namespace libs
