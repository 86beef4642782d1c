/*
 * Forwards registry operations to a WinRegistryImpl that each object creates in its constructor
 * and that does the actual work. The getters with a default value make the same implementation
 * call as those without, but inside OrDefault, which turns a framework exception into the default.
 * Elsewhere exceptions from the implementation reach the caller unchanged.
 */
#include "vorn/system/win_registry.h"

#include "system/impl/win_registry_impl.h"
#include "vorn/foundation/exception.h"

namespace Vorn {
namespace {

// The value read, or the fallback when the read throws a framework exception.
template <typename Read, typename Value>
Value OrDefault(Read read, Value fallback) {
    // The read comes in as a callable so that it runs inside this try block. Exceptions of other
    // types, such as std::bad_alloc, still pass through to the caller.
    try {
        return read();
    } catch (const FrameworkException&) {
        return fallback;
    }
}

}  // namespace

// The implementation receives this object while impl_ is still being initialised, so its
// constructor must not call the forwarding methods through that pointer.
WinRegistry::WinRegistry(HKEY root, const std::string& subKey, bool readOnly, bool currentUserHive,
                         bool persistent)
    : impl_(std::make_unique<WinRegistryImpl>(this, root, subKey, readOnly, currentUserHive,
                                              persistent)) {}

// FromFullPath is also given this object before impl_ is set, so the same restriction applies to
// it.
WinRegistry::WinRegistry(const std::string& fullKeyPath, bool readOnly, bool currentUserHive,
                         bool persistent)
    : impl_(WinRegistryImpl::FromFullPath(this, fullKeyPath, readOnly, currentUserHive,
                                          persistent)) {}

// Defaulted here, where WinRegistryImpl is a complete type and can be deleted.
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
    // The default hides why the read failed; callers that need the reason use the overload without
    // one.
    return OrDefault([&] { return impl_->GetInt(name); }, defaultValue);
}

std::string WinRegistry::GetString(const std::string& name) {
    return impl_->GetString(name);
}

std::string WinRegistry::GetString(const std::string& name, const std::string& defaultValue) {
    return OrDefault([&] { return impl_->GetString(name); }, defaultValue);
}

std::string WinRegistry::GetStringExpand(const std::string& name, const std::string& defaultValue) {
    return OrDefault([&] { return impl_->GetStringExpand(name); }, defaultValue);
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

// The const covers the pointer and not the object behind it, so the compiler would not stop the
// implementation from changing its own state here.
std::string WinRegistry::StoreVersion() const {
    return impl_->StoreVersion();
}

std::vector<std::string> WinRegistry::StoreFiles() const {
    return impl_->StoreFiles();
}

// Nothing is cleared here, so what becomes of names already in out is up to the implementation.
void WinRegistry::GetSubKeys(std::vector<std::string>& out) {
    impl_->GetSubKeys(out);
}

bool WinRegistry::IsReadOnly() const {
    return impl_->IsReadOnly();
}

void WinRegistry::DeleteKey() {
    impl_->DeleteKey();
}

void WinRegistry::DeleteValue(const std::string& name) {
    impl_->DeleteValue(name);
}

std::vector<std::uint8_t> WinRegistry::GetBinary(const std::string& name) {
    return impl_->GetBinary(name);
}

std::int64_t WinRegistry::GetInt64(const std::string& name) {
    return impl_->GetInt64(name);
}

std::int64_t WinRegistry::GetInt64(const std::string& name, std::int64_t defaultValue) {
    return OrDefault([&] { return impl_->GetInt64(name); }, defaultValue);
}

std::vector<std::string> WinRegistry::GetMultiString(const std::string& name) {
    return impl_->GetMultiString(name);
}

void WinRegistry::SetBinary(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    impl_->SetBinary(name, bytes);
}

void WinRegistry::SetInt64(const std::string& name, std::int64_t value) {
    impl_->SetInt64(name, value);
}

void WinRegistry::SetMultiString(const std::string& name, const std::vector<std::string>& values) {
    impl_->SetMultiString(name, values);
}

std::uint32_t WinRegistry::GetValueType(const std::string& name) {
    return impl_->GetValueType(name);
}

void WinRegistry::GetValueNames(std::vector<std::string>& out) {
    impl_->GetValueNames(out);
}

// No copy of the callback is kept in this class; how long it stays in use rests with the
// implementation.
void WinRegistry::SetChangeNotify(const ChangeCallback& callback, bool watchSubtree) {
    impl_->SetChangeNotify(callback, watchSubtree);
}

}  // namespace Vorn
