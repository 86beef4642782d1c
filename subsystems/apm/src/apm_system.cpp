// "ApmSystem": the crash-report component, delivered as the dynamic subsystem
// ApmSystem_vsystem.so. It writes a crash report under "crash.path" (made 0700 when missing) when
// the program dies of a fatal signal, and offers the performance-trace hook, which writes each
// trace to the program log.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "crash_report_writer.h"
#include "vorn/application/dynamic_subsystem_exports.h"
#include "vorn/application/log_hook.h"
#include "vorn/component/apm.h"
#include "vorn/config/configuration.h"
#include "vorn/string/file_util.h"
#include "vorn/subsystem/dynamic_subsystem.h"

namespace {

void TracePerformance(double* elapsedMs, const char* category, const char* name) {
    VORN_HOOK_LOG("Vorn::ApmSystem::TracePerformance", Vorn::LogDetail)
        << "trace " << (category != nullptr ? category : "") << "/" << (name != nullptr ? name : "")
        << " " << (elapsedMs != nullptr ? *elapsedMs : 0.0) << "ms";
}

std::string ThisProgram() {
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

class ApmSystem : public Vorn::DynamicSubsystem, public Vorn::Component::Apm {
public:
    const char* Name() const override { return "ApmSystem"; }
    std::string GetReportFolder() override { return reportFolder_; }
    // 1 when crash reports will be written, 0 otherwise.
    intptr_t Activate() override { return reporting_ ? 1 : 0; }
    Vorn::PerformanceTraceHookType GetPerformanceTraceHook() override { return TracePerformance; }

protected:
    bool Initialize(Vorn::Configuration& configuration) override {
        reportFolder_ = configuration.GetString("crash.path", "");
        // A report shows what the program held: a folder made for reports is the account's
        // alone, and every report is 0600 whatever folder it lands in.
        if (reportFolder_.empty() || !Vorn::EnsurePrivateDirectory(reportFolder_)) {
            return true;  // the program runs on, without crash reports
        }
        const std::string program = configuration.GetString("application.path", ThisProgram());
        const std::string version = configuration.GetString("application.version", "");
        reporting_ = Vorn::Platform::CrashReportWriter::Install(reportFolder_, program, version);
        return true;
    }
    void Uninitialize() override {
        Vorn::Platform::CrashReportWriter::Uninstall();
        reporting_ = false;
    }

private:
    std::string reportFolder_;
    bool reporting_ = false;
};

}  // namespace

VORN_DEFINE_DYNAMIC_SUBSYSTEM_EXPORTS(ApmSystem);
