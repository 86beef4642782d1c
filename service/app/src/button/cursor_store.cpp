/*
 * Keeps cursor values in the current user's registry through one key object, made at construction
 * and used for both reads and writes; a failed read is logged, while a failed write reaches the
 * caller.
 */
#include "button/cursor_store.h"

#include "button/button_log.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/win_registry.h"

namespace system_mouse_cursor {

RegistryCursorStore::RegistryCursorStore()
    : key_(std::make_unique<Vorn::WinRegistry>(Vorn::HKEY_CURRENT_USER, "Control Panel\\Cursors",
                                               false, true, true)) {}

// Defined here because unique_ptr needs the complete WinRegistry type to delete it.
RegistryCursorStore::~RegistryCursorStore() = default;

std::string RegistryCursorStore::Get(const std::string& role) {
    try {
        return key_->GetStringExpand(role, "");
    } catch (const Vorn::FrameworkException& error) {
        BUTTON_LOG(2) << "cannot read the cursor " << role << ": " << error.what();
        return {};
    }
}

void RegistryCursorStore::Set(const std::string& role, const std::string& value) {
    key_->SetStringExpand(role, value);
}

}  // namespace system_mouse_cursor
