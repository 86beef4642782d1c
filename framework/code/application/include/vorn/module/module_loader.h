#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "vorn/module/module_base.h"
#include "vorn/system/dynamic_library.h"

namespace Vorn {

class ApplicationBase;
class Configuration;

// Loads the plug-in modules of "module.dir" (every "<name><module.suffix>.so"), orders them by
// their dependencies, and drives them through the program's phases, front to back each time.
// The folder is used only when no account other than the program's own (or root) can write it;
// otherwise it is refused with a log record.
class ModuleLoader {
public:
    struct ModuleContext {
        std::string name;  // the file name without extension, suffix included
        DynamicLibrary library;
        std::shared_ptr<ModuleBase> module;
    };
    // A monotonic clock in nanoseconds; tests pass their own.
    using Clock = std::function<std::int64_t()>;

    // Configuration and application default to those of the process-wide application, looked up
    // when Load runs.
    explicit ModuleLoader(Configuration* configuration = nullptr,
                          ApplicationBase* application = nullptr, Clock clock = nullptr);
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;
    ~ModuleLoader();

    void Load();
    void Init();
    // Calls every module's OnInitialized, in load order.
    void NotifyInitialized();
    void Start();
    void OnStarted();
    void Stop();
    void UnInit();
    void Unload();
    std::vector<std::shared_ptr<ModuleBase>> GetModules() const;

private:
    std::int64_t ElapsedMs(std::int64_t startNs) const;

    Configuration* configuration_;
    ApplicationBase* application_;
    Clock clock_;
    std::list<std::shared_ptr<ModuleContext>> contexts_;
};

}  // namespace Vorn
