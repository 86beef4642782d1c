// A program with nothing but the single-instance subsystem.
//   vorn_singleton_program INSTANCE-NAME [--stay]
// Prints "running" once it runs and "other run" each time a later instance signals it; reads
// standard input until "stop" or its end, then prints "other runs: N" and ends.
#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/singleton_system.h"
#include "vorn/subsystem/subsystem_manager.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    Vorn::MemoryConfiguration configuration;
    configuration.SetBool("application.singleton", true);
    configuration.SetString("application.singletonname", argv[1]);
    configuration.SetString("application.basename", "vorn_singleton_program");

    auto singleton = std::make_shared<Vorn::SingletonSystem>();
    std::atomic<int> otherRuns{0};
    singleton->SetOtherRunCallback([&otherRuns] {
        ++otherRuns;
        std::cout << "other run" << std::endl;
    });
    if (argc > 2 && std::strcmp(argv[2], "--stay") == 0) {
        singleton->SetInstanceCallback([] { return false; });
    }

    Vorn::SubsystemManager manager;
    manager.Add(singleton);
    manager.Initialize(configuration);
    manager.Start();
    std::cout << "running" << std::endl;
    for (std::string line; std::getline(std::cin, line) && line != "stop";) {
    }
    manager.Stop();
    manager.Uninitialize();
    std::cout << "other runs: " << otherRuns << std::endl;
    return 0;
}
