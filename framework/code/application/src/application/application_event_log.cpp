/*
 * Writes messages to the event log under the application's name, or drops them while it is empty.
 */
#include "application_state.h"
#include "vorn/application/application.h"
#include "vorn/system/win_service.h"

namespace Vorn {

void Application::WriteEvent(int level, const std::string& text) {
    if (!state_->name.empty()) {
        WriteEventLog(state_->name, 0, text, level);
    }
}

}  // namespace Vorn
