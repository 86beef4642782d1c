/*
 * Stands in for a real application in tests that need one behind the global pointer. It holds two
 * pieces of state, a shutdown counter and a subsystem list, and answers the other queries with
 * fixed or empty values. A test fills the list, registers the object and then reads the counter or
 * looks at what the code under test found.
 */
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/application/application_base.h"

namespace VornTest {

// An application that only counts shutdown requests and finds the subsystems it was given.
class FakeApplication : public Vorn::ApplicationBase {
public:
    // Atomic, so that a test can poll the count while another thread calls Shutdown.
    std::atomic<int> shutdowns{0};
    std::list<std::shared_ptr<Vorn::Subsystem>> subsystems;

    void LoadConfiguration(const std::string&, const std::string&, int) override {}
    void LoadConfigurationFiles(const std::string&, const std::string&, int) override {}
    Vorn::Configuration* GetInternalConfiguration() override { return nullptr; }
    std::string GetRunMode() override { return "test"; }
    // Compares by text in the order of adding, so of two subsystems with the same name the first
    // wins; without a match the result is null.
    std::shared_ptr<Vorn::Subsystem> FindSubsystem(const std::string& name) override {
        for (const auto& subsystem : subsystems) {
            if (name == subsystem->Name()) {
                return subsystem;
            }
        }
        return nullptr;
    }
    // Hands out the list itself, so later additions show through the reference, which is valid
    // only as long as this object.
    const std::list<std::shared_ptr<Vorn::Subsystem>>& GetSubsystemList() override {
        return subsystems;
    }
    void AddSubsystem(std::shared_ptr<Vorn::Subsystem> subsystem) override {
        subsystems.push_back(subsystem);
    }
    std::vector<std::shared_ptr<Vorn::ModuleBase>> GetModules() override { return {}; }
    Vorn::LayeredConfiguration* GetConfiguration() override { return nullptr; }
    std::string GetName() override { return "fake"; }
    std::string GetPath() override { return "/fake/fake"; }
    std::string GetDir() override { return "/fake"; }
    int64_t GetUptime() override { return 0; }
    void Shutdown() override { ++shutdowns; }
    std::map<std::string, Vorn::SubsystemManager::Cost> GetSubsystemCosts() override { return {}; }
    Vorn::SwitchConfiguration* GetRunModeConfiguration() override { return nullptr; }
};

}  // namespace VornTest
