/*
 * Gives every subsystem a name taken from its type, a lock, an active flag and empty defaults for
 * the optional life-cycle steps. The data sits in State, which the constructor allocates, so its
 * layout stays out of the header that separately built libraries include.
 */
#include "vorn/subsystem/subsystem.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

namespace Vorn {

struct Subsystem::State {
    // Filled on the first call of the default Name; once_flag keeps lookups from several threads
    // from racing on it.
    std::once_flag nameOnce;
    std::string cachedName;
    // Recursive, because a thread that holds LockState may call IsActive or SetActive, which lock
    // again.
    std::recursive_mutex stateLock;
    bool active = false;
};

namespace {

std::string QualifiedTypeName(const std::type_info& type) {
    int status = 0;
    // The demangled text is allocated with malloc and must be freed here; if demangling fails, the
    // raw type name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    // Some compilers spell class names "class app::pen::Pen".
    const std::string classWord = "class ";
    if (name.compare(0, classWord.size(), classWord) == 0) {
        name.erase(0, classWord.size());
    }
    return name;
}

}  // namespace

Subsystem::Subsystem() : state_(std::make_unique<State>()) {}

// Defined here because destroying state_ needs the complete State type.
Subsystem::~Subsystem() = default;

const char* Subsystem::Name() const {
    // typeid sees the dynamic type only once construction is complete. A call from a base
    // constructor would cache that base's name for good.
    std::call_once(state_->nameOnce,
                   [this] { state_->cachedName = QualifiedTypeName(typeid(*this)); });
    return state_->cachedName.c_str();
}

std::unique_lock<std::recursive_mutex> Subsystem::LockState() {
    return std::unique_lock<std::recursive_mutex>(state_->stateLock);
}

bool Subsystem::IsActive() {
    std::lock_guard<std::recursive_mutex> hold(state_->stateLock);
    return state_->active;
}

void Subsystem::SetActive(bool active) {
    std::lock_guard<std::recursive_mutex> hold(state_->stateLock);
    state_->active = active;
}

void Subsystem::Start() {}
void Subsystem::Stop() {}
void Subsystem::RegisterOptions(OptionSet&) {}
void Subsystem::OnInitialized() {}
void Subsystem::OnStarted() {}

}  // namespace Vorn
