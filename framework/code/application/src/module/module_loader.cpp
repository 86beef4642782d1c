/*
 * Loads modules from shared libraries in a configured folder and drives them through their life.
 * Load fills contexts_ and sorts it by the modules' declared dependencies; the lifecycle methods
 * then walk that list from front to back, and Unload empties it. Before Load or after Unload the
 * list is empty, so those walks do nothing. The caller chooses the order of the phases, as nothing
 * here checks it.
 */
#include "vorn/module/module_loader.h"

#include <chrono>

#include "subsystem/plugin_library_scan.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/configuration.h"

namespace Vorn {
namespace {

constexpr const char* kInstantiate = "___InstantiateVornModule___";
constexpr const char* kUninstantiate = "___UninstantiateVornModule___";

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Loads one library; its context when it delivered a module that agreed to load.
std::shared_ptr<ModuleLoader::ModuleContext> LoadModuleLibrary(const PluginLibrary& candidate,
                                                               bool unload,
                                                               ApplicationBase* application) {
    constexpr const char* kFunction = "Vorn::ModuleLoader::Load";
    // Checked before the library is opened, because opening a shared library can already run its
    // initialisers. An empty reason means there is no objection.
    if (const std::string reason = UntrustedReason(candidate.path); !reason.empty()) {
        VORN_HOOK_LOG(kFunction, LogFailure)
            << "Load Module [" << candidate.name << "] Refuse:" << reason;
        return nullptr;
    }
    auto context = std::make_shared<ModuleLoader::ModuleContext>();
    context->name = candidate.name;
    if (!context->library.Load(candidate.path)) {
        VORN_HOOK_LOG(kFunction, LogFailure)
            << "Load Module [" << context->name << "] Fail:" << context->library.GetError();
        return nullptr;
    }
    // The symbol comes back untyped; the cast is valid only if the library exports it with exactly
    // the VornInstantiateModule signature.
    auto instantiate =
        reinterpret_cast<VornInstantiateModule>(context->library.GetSymbol(kInstantiate));
    if (instantiate == nullptr) {
        VORN_HOOK_LOG(kFunction, LogFailure)
            << "Load Module [" << context->name << "] Fail, No Export";
        return nullptr;
    }
    ModuleBase* module = instantiate(application);
    // The null test must come first, since CanLoad is called on the module. Either outcome is
    // logged as information, not as a failure.
    if (module == nullptr || !module->CanLoad()) {
        VORN_HOOK_LOG(kFunction, LogInfo) << "Load Module [" << context->name << "] Refuse";
        return nullptr;
    }
    // Unlike the instantiate export, this one is not required: a null pointer does not refuse the
    // module and is passed to the wrapper as it is.
    auto uninstantiate =
        reinterpret_cast<VornUninstantiateModule>(context->library.GetSymbol(kUninstantiate));
    context->module = WrapPluginObject<ModuleBase>(module, module->Name(), unload, uninstantiate);
    return context;
}

}  // namespace

// An empty clock falls back to the steady one, which does not jump when the system time is set. A
// clock passed in must count nanoseconds, as ElapsedMs divides by a million.
ModuleLoader::ModuleLoader(Configuration* configuration, ApplicationBase* application, Clock clock)
    : configuration_(configuration),
      application_(application),
      clock_(clock ? std::move(clock) : Clock(SteadyNanoseconds)) {}

ModuleLoader::~ModuleLoader() = default;

// Whole milliseconds, rounded down: 2,500,000 ns gives 2, and a step under 1 ms is logged as 0.
std::int64_t ModuleLoader::ElapsedMs(std::int64_t startNs) const {
    return (clock_() - startNs) / 1000000;
}

void ModuleLoader::Load() {
    ApplicationBase* application = PluginApplication(application_);
    Configuration* configuration = PluginConfiguration(configuration_, application);
    if (configuration == nullptr) {
        return;
    }
    const std::string folder = configuration->GetString("module.dir");
    const std::string suffix = configuration->GetString("module.suffix");
    const bool unload = configuration->GetBool("module.unload", false);
    const auto libraries = ListPluginLibraries(folder, suffix);
    // Comes before the folder check, so a folder without matching libraries ends the load silently
    // instead of logging a refusal.
    if (libraries.empty()) {
        return;
    }
    if (const std::string reason = UntrustedReason(folder); !reason.empty()) {
        VORN_HOOK_LOG("Vorn::ModuleLoader::Load", LogFailure)
            << "Refuse Module Folder [" << folder << "]:" << reason;
        return;
    }
    DependencyMap dependencies;
    for (const auto& candidate : libraries) {
        auto context = LoadModuleLibrary(candidate, unload, application);
        // One library that fails or refuses does not stop the others from loading.
        if (!context) {
            continue;
        }
        contexts_.push_back(context);
        // Dependencies are matched by the name the module reports, not by the library's name in
        // context->name; the sort below uses the same name.
        const std::string name = context->module->Name();
        for (const auto& needed : context->module->Dependencies()) {
            dependencies[name].insert(needed);
        }
        VORN_HOOK_LOG("Vorn::ModuleLoader::Load", LogInfo)
            << "Load Module [" << context->name << ":" << name << "("
            << context->module->Version().ToString() << ")] Success";
    }
    SortByDependencies<std::shared_ptr<ModuleContext>>(
        contexts_, dependencies,
        [](const std::shared_ptr<ModuleContext>& context) { return context->module->Name(); });
}

// Nothing is caught here, so an exception from one module leaves those after it in the list
// uninitialized.
void ModuleLoader::Init() {
    for (const auto& context : contexts_) {
        const std::int64_t start = clock_();
        context->module->Initialize();
        VORN_HOOK_LOG("Vorn::ModuleLoader::Init", LogInfo)
            << "[" << context->module->Name() << "] Initialize cost " << ElapsedMs(start) << "ms";
    }
}

void ModuleLoader::NotifyInitialized() {
    for (const auto& context : contexts_) {
        context->module->OnInitialized();
    }
}

void ModuleLoader::Start() {
    for (const auto& context : contexts_) {
        const std::int64_t start = clock_();
        context->module->Start();
        VORN_HOOK_LOG("Vorn::ModuleLoader::Start", LogInfo)
            << "[" << context->module->Name() << "] Start cost " << ElapsedMs(start) << "ms";
    }
}

void ModuleLoader::OnStarted() {
    for (const auto& context : contexts_) {
        context->module->OnStarted();
    }
}

// Uses the same front-to-back order as Start, not the reverse.
void ModuleLoader::Stop() {
    for (const auto& context : contexts_) {
        context->module->Stop();
        VORN_HOOK_LOG("Vorn::ModuleLoader::Stop", LogInfo)
            << "[" << context->module->Name() << "] Stop";
    }
}

void ModuleLoader::UnInit() {
    for (const auto& context : contexts_) {
        context->module->Uninitialize();
        VORN_HOOK_LOG("Vorn::ModuleLoader::UnInit", LogInfo)
            << "[" << context->module->Name() << "] Uninitialize";
    }
}

// OnUnload and the log line need the live module, so the pointer is released only after both. A
// pointer obtained from GetModules shares ownership and keeps its module object alive beyond this
// reset.
void ModuleLoader::Unload() {
    for (const auto& context : contexts_) {
        context->module->OnUnload();
        VORN_HOOK_LOG("Vorn::ModuleLoader::Unload", LogInfo)
            << "UnLoad Module [" << context->name << ":" << context->module->Name() << "] Complete";
        context->module.reset();
    }
    contexts_.clear();
}

// A snapshot in dependency order; later changes to contexts_ do not reach the returned vector.
std::vector<std::shared_ptr<ModuleBase>> ModuleLoader::GetModules() const {
    std::vector<std::shared_ptr<ModuleBase>> modules;
    modules.reserve(contexts_.size());
    for (const auto& context : contexts_) {
        modules.push_back(context->module);
    }
    return modules;
}

}  // namespace Vorn
