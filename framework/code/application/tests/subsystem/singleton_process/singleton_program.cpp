// A program with nothing but the single-instance subsystem.
//   vorn_singleton_program INSTANCE-NAME [--stay | --gated]
// Prints "running" once it is the instance that runs (or one that stays beside it) and "other run"
// each time a later instance signals it; reads standard input until "stop" or its end, then
// prints "other runs: N" and ends. With --gated it first prints "waiting" and waits for the end
// of descriptor 3, so that a test can let several starts go at one moment.
#include <unistd.h>

#include <atomic>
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
    const std::string option = argc > 2 ? argv[2] : "";
    if (option == "--stay") {
        singleton->SetInstanceCallback([] { return false; });
    } else if (option == "--gated") {
        std::cout << "waiting" << std::endl;
        char ignored;
        while (::read(3, &ignored, 1) > 0) {
        }
    }

    Vorn::SubsystemManager manager;
    manager.Add(singleton);
    manager.Initialize(configuration);  // a later instance ends here
    // Before the watcher starts, so that it comes before any "other run".
    std::cout << "running" << std::endl;
    manager.Start();
    for (std::string line; std::getline(std::cin, line) && line != "stop";) {
    }
    manager.Stop();
    manager.Uninitialize();
    std::cout << "other runs: " << otherRuns << std::endl;
    return 0;
}
