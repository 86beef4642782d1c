#include "vorn/system/win_registry.h"

#include "system/impl/win_registry_impl.h"
#include "vorn/foundation/exception.h"

namespace Vorn {

WinRegistry::WinRegistry(HKEY root, const std::string& subKey, bool readOnly, bool currentUserHive,
                         bool persistent)
    : impl_(std::make_unique<WinRegistryImpl>(this, root, subKey, readOnly, currentUserHive,
                                              persistent)) {}

WinRegistry::~WinRegistry() = default;

void WinRegistry::SetView(std::int32_t view) {
    impl_->SetView(view);
}

bool WinRegistry::ValueExists(const std::string& name) {
    return impl_->ValueExists(name);
}

bool WinRegistry::KeyExists() {
    return impl_->KeyExists();
}

std::int32_t WinRegistry::GetInt(const std::string& name) {
    return impl_->GetInt(name);
}

std::int32_t WinRegistry::GetInt(const std::string& name, std::int32_t defaultValue) {
    try {
        return impl_->GetInt(name);
    } catch (const FrameworkException&) {
        return defaultValue;
    }
}

std::string WinRegistry::GetString(const std::string& name) {
    return impl_->GetString(name);
}

std::string WinRegistry::GetString(const std::string& name, const std::string& defaultValue) {
    try {
        return impl_->GetString(name);
    } catch (const FrameworkException&) {
        return defaultValue;
    }
}

std::string WinRegistry::GetStringExpand(const std::string& name, const std::string& defaultValue) {
    try {
        return impl_->GetStringExpand(name);
    } catch (const FrameworkException&) {
        return defaultValue;
    }
}

void WinRegistry::SetString(const std::string& name, const std::string& value) {
    impl_->SetString(name, value);
}

void WinRegistry::SetStringExpand(const std::string& name, const std::string& value) {
    impl_->SetStringExpand(name, value);
}

void WinRegistry::SetInt(const std::string& name, std::int32_t value) {
    impl_->SetInt(name, value);
}

bool WinRegistry::DeleteKey() {
    return impl_->DeleteKey();
}

void WinRegistry::GetSubKeys(std::vector<std::string>& out) {
    impl_->GetSubKeys(out);
}

}  // namespace Vorn
