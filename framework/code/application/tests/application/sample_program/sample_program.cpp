// A small program that shows the whole life cycle of a framework application, in the foreground
// or as a service (the service options of Vorn::ServerApplication), and:
//
//   /fail:PHASE     the sample subsystem throws in init, start, stop or uninit; main throws in
//                   main, mainunknown throws something that is no std::exception
//   /code:N         Main returns N at once instead of waiting for a shutdown request
//   /show:KEY       Main prints KEY=value (repeatable)
//   /hooks          prints the name of every hook as it runs
//   /end            ends option processing: later words reach Main unprocessed
//   /level:N        an option that needs an argument
//   /nothreads      before Main waits, the program's account becomes one that may run no more
//                   processes, so that no thread can start from then on (needs root)
// Every other word reaches Main, which prints them as "args:" followed by each word and "|".
#include <sys/resource.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "vorn/application/program_entry.h"
#include "vorn/application/program_exports.h"
#include "vorn/application/server_application.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/option/option.h"
#include "vorn/option/option_set.h"
#include "vorn/subsystem/subsystem.h"

VORN_DEFINE_PROGRAM_EXPORTS();

namespace {

void Say(const std::string& line) {
    std::cout << line << std::endl;
}

// From here on no thread of the process can start: it runs as an account (nobody) that may run
// no processes at all. Root may always start threads, so the account changes too.
bool ForbidNewThreads() {
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_NPROC, &none) == 0 && setresuid(65534, 65534, 65534) == 0;
}

// A program subsystem that fails in the phase it is told to.
class SampleSystem : public Vorn::Subsystem {
public:
    explicit SampleSystem(const std::string& failIn) : failIn_(failIn) {}
    const char* Name() const override { return "SampleSystem"; }

protected:
    bool Initialize(Vorn::Configuration&) override { return Act("init"); }
    void Start() override { Act("start"); }
    void Stop() override { Act("stop"); }
    void Uninitialize() override { Act("uninit"); }

private:
    bool Act(const std::string& phase) {
        Say("SampleSystem " + phase);
        if (failIn_ == phase) {
            throw std::runtime_error("sample failure in " + phase);
        }
        return true;
    }

    std::string failIn_;
};

#define SAMPLE_HOOK(NAME)       \
    void NAME() override {      \
        if (printHooks_) {      \
            Say("hook " #NAME); \
        }                       \
    }

class SampleApplication : public Vorn::ServerApplication {
public:
    SampleApplication() : Vorn::ServerApplication("", "", "") {}

    void RegisterOptions(Vorn::OptionSet& options) override {
        Vorn::ServerApplication::RegisterOptions(options);
        const auto keep = [this](const std::string& name, const std::string& value) {
            Keep(name, value);
        };
        options.AddOption(
            Vorn::Option("fail", "", "phase that fails", false, true, true).Callback(keep));
        options.AddOption(
            Vorn::Option("code", "", "exit code of Main", false, true, true).Callback(keep));
        options.AddOption(Vorn::Option("show", "", "key to print", false, true, true)
                              .Repeatable(true)
                              .Callback(keep));
        options.AddOption(Vorn::Option("hooks", "", "print the hooks").Callback(keep));
        options.AddOption(Vorn::Option("end", "", "end option processing").Callback(keep));
        options.AddOption(Vorn::Option("nothreads", "", "start no thread").Callback(keep));
        options.AddOption(Vorn::Option("level", "", "a level", false, true, true).Callback(keep));
    }

    SAMPLE_HOOK(BeforeLoadConfig)
    SAMPLE_HOOK(AfterLoadConfig)
    SAMPLE_HOOK(BeforeLoadSystem)
    SAMPLE_HOOK(AfterLoadSystem)
    SAMPLE_HOOK(BeforeInitSubSystem)
    SAMPLE_HOOK(AfterInitSubSystem)
    SAMPLE_HOOK(BeforeInitInternalSubSystem)
    SAMPLE_HOOK(AfterInitInternalSubSystem)
    SAMPLE_HOOK(BeforeStartSubSystem)
    SAMPLE_HOOK(AfterStartSubSystem)
    SAMPLE_HOOK(BeforeStopSubSystem)
    SAMPLE_HOOK(AfterStopSubSystem)
    SAMPLE_HOOK(BeforeUnInitInternalSubSystem)
    SAMPLE_HOOK(AfterUnInitInternalSubSystem)
    SAMPLE_HOOK(BeforeUnInitSubSystem)
    SAMPLE_HOOK(AfterUnInitSubSystem)
    SAMPLE_HOOK(BeforeUnloadSystem)
    SAMPLE_HOOK(AfterUnloadSystem)
    SAMPLE_HOOK(BeforeLoadModule)
    SAMPLE_HOOK(BeforeInitModule)
    SAMPLE_HOOK(AfterInitModule)
    SAMPLE_HOOK(BeforeStartModule)
    SAMPLE_HOOK(AfterStartModule)
    SAMPLE_HOOK(BeforeStopModule)
    SAMPLE_HOOK(AfterStopModule)
    SAMPLE_HOOK(BeforeUnInitModule)
    SAMPLE_HOOK(AfterUnInitModule)
    SAMPLE_HOOK(BeforeUnloadModule)
    SAMPLE_HOOK(AfterUnloadModule)

    // Program subsystems join here, as the service's do.
    void AfterLoadModule() override {
        if (printHooks_) {
            Say("hook AfterLoadModule");
        }
        AddSubsystem(std::make_shared<SampleSystem>(failIn_));
    }

    void OnCustomControl(uint32_t control) override {
        Say("custom control " + std::to_string(control));
    }

    int Main(std::vector<std::string>& remainingArgs) override {
        std::string words = "args:";
        for (const std::string& word : remainingArgs) {
            words += word + "|";
        }
        Say(words);
        for (const std::string& key : shownKeys_) {
            Vorn::LayeredConfiguration& configuration = *GetConfiguration();
            Say(key + (configuration.Has(key) ? "=" + configuration.GetString(key) : " missing"));
        }
        if (failIn_ == "main") {
            throw std::runtime_error("sample failure in main");
        }
        if (failIn_ == "mainunknown") {
            throw 42;
        }
        if (!mainCode_.empty()) {
            return std::stoi(mainCode_);
        }
        if (noThreads_ && !ForbidNewThreads()) {
            Say("cannot forbid new threads");
            return 1;
        }
        Say("waiting");
        return Vorn::Application::Main(remainingArgs);
    }

private:
    void Keep(const std::string& name, const std::string& value) {
        if (name == "fail") {
            failIn_ = value;
        } else if (name == "code") {
            mainCode_ = value;
        } else if (name == "show") {
            shownKeys_.push_back(value);
        } else if (name == "hooks") {
            printHooks_ = true;
        } else if (name == "end") {
            EndOptionProcessing();
        } else if (name == "nothreads") {
            noThreads_ = true;
        }
        Say("option " + name + "=" + value);
    }

    std::string failIn_;
    std::string mainCode_;
    std::vector<std::string> shownKeys_;
    bool printHooks_ = false;
    bool noThreads_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    SampleApplication application;
    return Vorn::RunApplication(application, argc, argv);
}
