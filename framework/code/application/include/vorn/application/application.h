#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/application/application_base.h"

namespace Vorn {

class FileConfiguration;
class OptionSet;
struct ApplicationState;

// The program's single application object: its configuration, options and subsystem groups, and
// the life cycle that Run drives: options, configuration files, Init, Start, Main, Stop, UnInit.
// A program derives from it, overrides the hooks it needs and Main, constructs one on main's
// stack and returns what Run returns.
//
// Exit codes: an exception out of Init or Start ends the process with 69 (the framework's
// threads are stopped first); one out of Main makes the run return 70 after Stop and UnInit.
class Application : public ApplicationBase {
public:
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() override;

    // ApplicationBase.
    void LoadConfiguration(const std::string& path, const std::string& layerName,
                           int priority) override;
    void LoadConfigurationFiles(const std::string& configName, const std::string& layerName,
                                int priority) override;
    Configuration* GetInternalConfiguration() override;
    std::string GetRunMode() override;
    std::shared_ptr<Subsystem> FindSubsystem(const std::string& name) override;
    const std::list<std::shared_ptr<Subsystem>>& GetSubsystemList() override;
    void AddSubsystem(std::shared_ptr<Subsystem> subsystem) override;
    std::vector<std::shared_ptr<ModuleBase>> GetModules() override;
    LayeredConfiguration* GetConfiguration() override;
    std::string GetName() override;
    std::string GetPath() override;
    std::string GetDir() override;
    int64_t GetUptime() override;
    void Shutdown() override;
    std::map<std::string, SubsystemManager::Cost> GetSubsystemCosts() override;
    SwitchConfiguration* GetRunModeConfiguration() override;

    // Whether the run has been asked to stop, or Main has returned: from then on the program
    // stops, and work that arrives from outside is refused. From any thread.
    bool IsStopping() const;

    // 1: Unix option style ("-x", "--name"); 0: Windows style ("/name:value"), set by set-up.
    virtual void SetOptionStyle(int style);
    // 1 adds the data folder's INI layer, 2 its JSON layer, even before the file exists; only
    // before Run.
    virtual void SetConfigSearchMode(int mode);
    // The base name of the configuration files; only before Run.
    virtual void SetConfigName(const std::string& name);

    // The arguments without the program path.
    virtual int Run(const std::vector<std::string>& args);
    virtual int Run();
    virtual int Run(int argc, wchar_t** argv);
    virtual int Run(int argc, char** argv);

    // Every argument seen by option processing, without the program path.
    virtual std::vector<std::string>& GetArgs();
    // For an option's handler: the words after the current one are left unprocessed.
    virtual void EndOptionProcessing();
    virtual void AddInternalSubsystem(std::shared_ptr<Subsystem> subsystem);
    // Programs add their options here.
    virtual void RegisterOptions(OptionSet& options);

    // Hooks, each called once per run at its step of the life cycle; they do nothing here.
    virtual void BeforeLoadConfig();
    virtual void AfterLoadConfig();
    virtual void BeforeLoadSystem();
    virtual void AfterLoadSystem();
    virtual void BeforeInitSubSystem();
    virtual void AfterInitSubSystem();
    virtual void BeforeInitInternalSubSystem();
    virtual void AfterInitInternalSubSystem();
    virtual void BeforeStartSubSystem();
    virtual void AfterStartSubSystem();
    virtual void BeforeStopSubSystem();
    virtual void AfterStopSubSystem();
    virtual void BeforeUnInitInternalSubSystem();
    virtual void AfterUnInitInternalSubSystem();
    virtual void BeforeUnInitSubSystem();
    virtual void AfterUnInitSubSystem();
    virtual void BeforeUnloadSystem();
    virtual void AfterUnloadSystem();
    virtual void BeforeLoadModule();
    virtual void AfterLoadModule();
    virtual void BeforeInitModule();
    virtual void AfterInitModule();
    virtual void BeforeStartModule();
    virtual void AfterStartModule();
    virtual void BeforeStopModule();
    virtual void AfterStopModule();
    virtual void BeforeUnInitModule();
    virtual void AfterUnInitModule();
    virtual void BeforeUnloadModule();
    virtual void AfterUnloadModule();

    // The main phase: waits for Shutdown and returns 0.
    virtual int Main(std::vector<std::string>& remainingArgs);
    // Configuration files, Init, Start, Main, Stop and UnInit; the run's exit code.
    virtual int RunMain();
    virtual void RegisterOptionHandles();
    virtual void ProcessOptions(const std::vector<std::string>& args);
    // Turns SIGINT, SIGTERM and SIGHUP into a shutdown request, then waits for Shutdown.
    virtual void WaitForShutdown();

    void Init();
    void Start();
    void Stop();
    void UnInit();
    // Runs one phase under the phase guard (see RunMain).
    void Step(const std::function<void()>& phase, const std::string& phaseName,
              bool catchExceptions, bool exitOnFailure);

    void Setup();
    void CacheApplicationPath();
    void GenerateDefaultConfig();
    void ResolveRunMode();
    void AutoLoadConfigFile();
    void SearchConfigFiles();
    bool FindConfigFile(const std::string& folder, const std::string& name,
                        const std::string& extension, std::string& pathOut);
    std::vector<std::string> GetConfigFileCandidates(const std::string& name,
                                                     const std::string& extension);
    void CheckWaitDebug();

    void HandleOption(const std::string& name, const std::string& value);
    // Whether an error left ProcessOptions.
    bool OptionProcessingFailed() const;
    void AddArguments(const std::vector<std::string>& words);

    void LogBasicInfo();
    void PostLaunchSignal();
    void PostShutdownSignal();

    // Called once the run is up (after Start succeeded), on the life-cycle thread; the service
    // mode reports the service as running from here.
    void SetRunningCallback(std::function<void()> callback);
    // Called on the life-cycle thread just before the process ends with exit code 69, after the
    // framework's subsystems have been stopped; the service mode reports the failure from here.
    void SetFailureExitCallback(std::function<void(int exitCode)> callback);

protected:
    // Writes one line to the system's event log under the application's name (nothing while the
    // name is empty). Levels: 1 information, 2 warning, 3 error.
    void WriteEvent(int level, const std::string& text);
    // The words that option processing did not consume.
    std::vector<std::string>& GetRemainingArgs();

    // Blocks SIGINT, SIGTERM and SIGHUP and turns them into shutdown requests from a thread of its
    // own; call it on the main thread before other threads start.
    void WatchConsoleSignals();

    // The configuration of a ".json" file that the configuration load adds as a layer (the
    // automatic load, LoadConfiguration, LoadConfigurationFiles): the framework's JSON file
    // configuration. A program that reads its JSON files by other rules makes its own.
    virtual std::shared_ptr<FileConfiguration> NewJsonFileConfiguration(const std::string& path,
                                                                        bool createIfMissing);

private:
    void CreateBuiltInSubsystems();
    void LoadDynamicSubsystems();
    void UnloadDynamicSubsystems();
    void LoadModules();
    void InitModules();
    void StartModules();
    void NotifyModulesStarted();
    void StopModules();
    void UnInitModules();
    void UnloadModules();
    void StopFrameworkBeforeExit();
    bool IsTrustedConfigFile(const std::string& path);
    void AddFileLayer(const std::string& path, const std::string& layerName, int priority,
                      bool json, bool createIfMissing);
    std::shared_ptr<FileConfiguration> NewFileConfiguration(const std::string& path, bool json,
                                                            bool createIfMissing);

    std::unique_ptr<ApplicationState> state_;
};

// The global application as an Application; null when there is none or it is of another kind.
Application* GetApplication();

// Whether the file at path can be opened for writing, or created when nothing is there (the
// probe file is removed again).
bool IsConfigFileWritable(const std::string& path);

}  // namespace Vorn
