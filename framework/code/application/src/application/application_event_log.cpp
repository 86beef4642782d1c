#include "application_state.h"
#include "vorn/application/application.h"

namespace Vorn {

void Application::WriteEvent(int level, const std::string& text) {
    if (state_->name.empty()) {
        return;
    }
}

}  // namespace Vorn
