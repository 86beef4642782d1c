/*
 * Turns the library files of a folder into an ordered list of subsystems. Load filters the files,
 * opens each one, asks it for its object and stores both in one context, then sorts the contexts
 * by declared dependencies. GetSubsystems shares the objects out in that order, and Unload
 * notifies and releases them before their libraries. A library that fails a step is logged and
 * skipped, and the rest still load.
 */
#include "vorn/subsystem/subsystem_loader.h"

#include "subsystem/plugin_library_scan.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/configuration.h"

namespace Vorn {
namespace {

constexpr const char* kLoadFunction = "Vorn::SubsystemLoader::Load";
constexpr const char* kInstantiate = "___InstantiateVornDynamicSubsystem___";
constexpr const char* kUninstantiate = "___UninstantiateVornDynamicSubsystem___";

}  // namespace

SubsystemLoader::SubsystemLoader(Configuration* configuration, ApplicationBase* application)
    : configuration_(configuration), application_(application) {}

// A context destroys its members in reverse order of declaration, so the subsystem goes before the
// library that holds its code. OnUnload is called only by Unload.
SubsystemLoader::~SubsystemLoader() = default;

void SubsystemLoader::Load(const std::string& folder) {
    ApplicationBase* application = PluginApplication(application_);
    Configuration* configuration = PluginConfiguration(configuration_, application);
    if (configuration == nullptr) {
        return;  // no application, nothing to load for
    }
    const std::string suffix = configuration->GetString("dynamicsystem.suffix");
    const bool unload = configuration->GetBool("dynamicsystem.unload", false);
    const auto libraries = ListPluginLibraries(folder, suffix);
    if (libraries.empty()) {
        return;
    }
    // Checked after the listing, so a folder without matching libraries returns quietly and leaves
    // no refusal in the log.
    if (const std::string reason = UntrustedReason(folder); !reason.empty()) {
        VORN_HOOK_LOG(kLoadFunction, LogFailure)
            << "Refuse Library Folder [" << folder << "]:" << reason;
        return;
    }

    DependencyMap dependencies;
    for (const auto& candidate : libraries) {
        // This has to come before Load, because opening a shared library already runs its static
        // initialisers.
        if (const std::string reason = UntrustedReason(candidate.path); !reason.empty()) {
            VORN_HOOK_LOG(kLoadFunction, LogFailure)
                << "Load Module [" << candidate.name << "] Refuse:" << reason;
            continue;
        }
        // Only a context that reaches contexts_ outlives this pass; each continue below drops it
        // together with its library.
        auto context = std::make_shared<DynamicSystemContext>();
        context->name = candidate.name;
        if (!context->library.Load(candidate.path)) {
            VORN_HOOK_LOG(kLoadFunction, LogFailure)
                << "Load Module [" << context->name << "] Fail:" << context->library.GetError();
            continue;
        }
        auto instantiate = reinterpret_cast<VornInstantiateDynamicSubsystem>(
            context->library.GetSymbol(kInstantiate));
        if (instantiate == nullptr) {
            VORN_HOOK_LOG(kLoadFunction, LogFailure)
                << "Load Module [" << context->name << "] Fail, No Export";
            continue;
        }
        // This export is optional, so a null pointer is no failure here; both places that use it
        // test for null.
        auto uninstantiate = reinterpret_cast<VornUninstantiateDynamicSubsystem>(
            context->library.GetSymbol(kUninstantiate));
        DynamicSubsystem* object = instantiate(application);
        if (object == nullptr || !object->CanLoad()) {
            VORN_HOOK_LOG(kLoadFunction, LogFailure)
                << "Load DynamicSystem [" << context->name << "] Refuse";
            // The object's code goes with the library: let the library destroy it first.
            if (object != nullptr && uninstantiate != nullptr) {
                uninstantiate();
            }
            continue;
        }
        // The name is copied because the deleter needs it later. It is also the key in
        // dependencies and must match what Name() returns during the sort below.
        const std::string name = object->Name();
        context->subsystem =
            WrapPluginObject<DynamicSubsystem>(object, name, unload, uninstantiate);
        contexts_.push_back(context);
        // A subsystem that declares nothing gets no entry, which GoesBefore treats like an empty
        // set.
        for (const auto& needed : object->Dependencies()) {
            dependencies[name].insert(needed);
        }
        VORN_HOOK_LOG(kLoadFunction, LogInfo)
            << "Load DynamicSystem [" << context->name << ":" << name << "] Success";
    }
    // Suppose the files give pen, then ink, where pen needs ink and ink needs paper. The halves
    // are {pen} and {ink}, GoesBefore("ink", "pen") is true, and ink moves to the front.
    SortByDependencies<std::shared_ptr<DynamicSystemContext>>(
        contexts_, dependencies,
        [](const std::shared_ptr<DynamicSystemContext>& context) -> std::string {
            return context->subsystem->Name();
        });
}

// The returned pointers share ownership with the contexts, so callers must let go of them before
// Unload drops the libraries.
std::vector<std::shared_ptr<Subsystem>> SubsystemLoader::GetSubsystems() {
    std::vector<std::shared_ptr<Subsystem>> subsystems;
    subsystems.reserve(contexts_.size());
    for (const auto& context : contexts_) {
        subsystems.push_back(context->subsystem);
    }
    return subsystems;
}

void SubsystemLoader::Unload() {
    for (const auto& context : contexts_) {
        // OnUnload runs while the object is still held. The reset then gives up the loader's
        // share, and only after that does clear drop the libraries.
        context->subsystem->OnUnload();
        context->subsystem.reset();
    }
    contexts_.clear();
}

}  // namespace Vorn
