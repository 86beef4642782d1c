#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/subsystem/subsystem.h"
#include "vorn/subsystem/subsystem_manager.h"

namespace Vorn {

class Configuration;
class LayeredConfiguration;
class SwitchConfiguration;
class ModuleBase;

// The application object as code outside the application's own library sees it: the type of the
// process-wide application pointer that subsystems, modules and loaded libraries reach it through.
//
// Separately built libraries call through this interface, so the order of its operations is part
// of the binary interface: append, never reorder.
class ApplicationBase {
public:
    virtual ~ApplicationBase();

    virtual void LoadConfiguration(const std::string& path, const std::string& layerName,
                                   int priority) = 0;
    virtual void LoadConfigurationFiles(const std::string& configName, const std::string& layerName,
                                        int priority) = 0;
    virtual Configuration* GetInternalConfiguration() = 0;
    virtual std::string GetRunMode() = 0;
    // Empty when there is no subsystem of that name.
    virtual std::shared_ptr<Subsystem> FindSubsystem(const std::string& name) = 0;
    virtual const std::list<std::shared_ptr<Subsystem>>& GetSubsystemList() = 0;
    virtual void AddSubsystem(std::shared_ptr<Subsystem> subsystem) = 0;
    virtual std::vector<std::shared_ptr<ModuleBase>> GetModules() = 0;
    virtual LayeredConfiguration* GetConfiguration() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetPath() = 0;
    virtual std::string GetDir() = 0;
    // Milliseconds since the application started.
    virtual int64_t GetUptime() = 0;
    // Asks the run to end; safe from any thread.
    virtual void Shutdown() = 0;
    virtual std::map<std::string, SubsystemManager::Cost> GetSubsystemCosts() = 0;
    virtual SwitchConfiguration* GetRunModeConfiguration() = 0;
};

}  // namespace Vorn
