#include "server_app.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "button/annotation.h"
#include "button/button_service.h"
#include "button/function_switcher.h"
#include "button/qx1button_manager.h"
#include "common/http_component.h"
#include "deployment_settings.h"
#include "libs/upgrade/update_server.h"
#include "libs/voice/speech/speech_engine.h"
#include "pen/pen.h"
#include "pen/qx1_button_receiver.h"
#include "receiver/receiver_switcher.h"
#include "receiver/service_links.h"
#include "upgrade/firmware/firmware_upgrade.h"
#include "upgrade/upgrade_app.h"
#include "voice/voice.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/backlight/morrit.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/config/switch_configuration.h"
#include "vorn/desktop/desktop_helper.h"
#include "vorn/http_client/http_client.h"
#include "vorn/user_helper/user_helper.h"

namespace app {
namespace {

constexpr const char* kFeedbackPath = "/tavik-orv-speech-server/voice/v1/back";
// How long the local interface lets the requests still running finish when it stops.
constexpr int kHttpWindDownMs = 5000;
// From a stop request to the process's end, at most, whatever any of its threads waits for: the
// interface's wind-down, and 3 s for the parts that stop before and after it. A request that
// finishes within the wind-down never makes a clean stop overdue.
constexpr int kStopLimitMs = kHttpWindDownMs + 3000;

std::shared_ptr<Vorn::MemoryConfiguration> RunModeLayer(const SpeechEndpoints& endpoints,
                                                        const std::string& queuePort) {
    auto layer = std::make_shared<Vorn::MemoryConfiguration>();
    layer->SetString("VOICE.FEEDBACKURL", "https://" + endpoints.speechServerHost + kFeedbackPath);
    layer->SetString("HOLV.HOST", endpoints.messageQueueHost + ":" + queuePort);
    layer->SetString("HOLV.APPID", endpoints.applicationId);
    layer->SetString(libs::voice::speech::SpeechEngine::kHostKey, endpoints.speechServerHost);
    return layer;
}

}  // namespace

void SetHttpSettings(const DeploymentSettings& deployment, Vorn::Configuration& defaults,
                     const Vorn::Configuration& configuration) {
    defaults.SetString(libs::upgrade::UpdateServer::kHostKey, deployment.updateServerHost);
    defaults.SetString(libs::upgrade::UpdateServer::kAppKeyKey, deployment.updateAppKey);
    defaults.SetString(kHttpCaFileKey, deployment.httpCaFile);
    const std::string caFile = configuration.GetString(kHttpCaFileKey, "");
    if (!caFile.empty() && !Quenby::SetAdditionalCaFile(caFile)) {
        VORN_HOOK_LOG("app::SetHttpSettings", Vorn::LogFailure)
            << "the CA file " << caFile << " holds no certificate and is not trusted";
    }
}

std::string SiblingFolder(const std::string& folder, const std::string& child) {
    return (std::filesystem::path(folder).parent_path() / child).string();
}

}  // namespace app

ServerApp::ServerApp()
    : Vorn::ServerApplication("VellixService", "VellixService", "TavikVellixService") {}

ServerApp::~ServerApp() = default;

void ServerApp::BeforeLoadConfig() {
    Vorn::Configuration* internal = GetInternalConfiguration();
    internal->SetBool("application.singleton", true);
    internal->SetString("httpserver.h1.node", "VellixService");
    internal->SetInt("httpserver.h1.winddown", app::kHttpWindDownMs);
    internal->SetInt("application.stoplimit", app::kStopLimitMs);
}

void ServerApp::AfterLoadConfig() {
    const app::DeploymentSettings deployment = app::DeploymentSettings::Load(
        (std::filesystem::path(GetDir()) / app::kDeploymentFileName).string());
    auto dev = app::RunModeLayer(deployment.dev, "16066");
    auto test = app::RunModeLayer(deployment.test, "16068");
    auto production = app::RunModeLayer(deployment.production, "16066");
    Vorn::SwitchConfiguration* runMode = GetRunModeConfiguration();
    runMode->Add(dev, "dev");
    runMode->Add(test, "test");
    runMode->Add(production, "");
    GetInternalConfiguration()->SetString("sentry.dsn", deployment.CrashReportDsn());
    SetUpdateSource();
    app::SetHttpSettings(deployment, *GetInternalConfiguration(), *GetConfiguration());
}

void ServerApp::SetUpdateSource() {
    Vorn::LayeredConfiguration* configuration = Vorn::GetGlobalApplication()->GetConfiguration();
    const std::string folderName = configuration->GetString("application.name") + "_" +
                                   configuration->GetString("application.version");
    GetInternalConfiguration()->SetString(
        "update.source",
        app::SiblingFolder(configuration->GetString("application.dir"), folderName));
}

void ServerApp::AfterLoadSystem() {
    AddInternalSubsystem(std::make_shared<Vorn::MorritSystem>());
}

void ServerApp::BeforeInitInternalSubSystem() {
    // The core subsystems have initialised. Without the local interface nobody can reach the
    // service: it ends with the failed Init's status instead of running on unseen, so that the
    // service manager starts it again (the server's own record above says why it failed).
    if (app::common::GetHttpServer() == nullptr) {
        throw std::runtime_error(
            "the local HTTP interface (HttpServerSystem) did not start; the service cannot be "
            "reached and ends");
    }
}

// The desktop helper runs for the desktop's user from now on, so that the first press finds it
// started; it is closed with the others at the stop.
void ServerApp::AfterStartModule() {
    Vorn::Desktop::DesktopHelper::Shared().Follow();
}

// The helpers that run as the desktop's user (the sound, the desktop) go first: a request still
// waiting for one, on a display or sound server the user froze, then holds up no part's stop.
void ServerApp::BeforeStopModule() {
    Vorn::UserHelpers::UserHelper::CloseAll();
}

// The desktop helper puts the user's cursors back as it ends (the laser's, which the stop of the
// buttons could no longer ask it to): once every part has stopped, the program waits for that
// within the helper's grace, since its own end would kill the helper.
void ServerApp::AfterStopSubSystem() {
    if (!Vorn::Desktop::DesktopHelper::Shared().AwaitEnds(
            Vorn::Desktop::DesktopHelper::kEndGrace)) {
        VORN_HOOK_LOG("ServerApp::AfterStopSubSystem", Vorn::LogFailure)
            << "the desktop helper did not end within its grace; it is killed";
    }
}

void ServerApp::AfterLoadModule() {
    // The start order is the order added: the switcher first, so that the receivers are in place
    // before any transport listens, then the subsystems that hang on it. One button service is
    // shared by the QX1 receiver and manager, the annotation subsystem and the function switcher.
    using libs::common::receiver::Receiver;
    auto switcher = app::receiver::MakeServiceReceiverSwitcher();
    auto buttons = std::make_shared<libs::button::ButtonService>();
    auto pen = std::make_shared<app::pen::Pen>(switcher);
    auto qx1Receiver = std::make_shared<app::pen::QX1ButtonReceiver>(buttons);
    auto qx1Manager = std::make_shared<QX1ButtonManager>(buttons);
    auto voice = std::make_shared<app::voice::Voice>(switcher->GetLocalInterface());
    auto firmware = std::make_shared<app::upgrade::firmware::FirmwareUpgrade>(switcher);
    switcher->AddReceiver(Receiver::Type::Pen, pen->GetReceiver().lock());
    switcher->AddReceiver(Receiver::Type::Button, qx1Receiver->GetReceiver().lock());
    switcher->AddReceiver(Receiver::Type::Pen, qx1Manager->GetReceiver().lock());
    switcher->AddReceiver(Receiver::Type::Pen, voice->GetReceiverPen().lock());
    switcher->AddReceiver(Receiver::Type::Voice, voice->GetReceiver().lock());
    switcher->AddReceiver(Receiver::Type::Pen, firmware->GetReceiverPen());
    switcher->AddReceiver(Receiver::Type::Dfu, firmware->GetReceiverDFU());
    // A pen that went away leaves no laser cursor or magnifier on.
    switcher->AddDisconnectCallback([weak = std::weak_ptr<libs::button::ButtonService>(buttons)] {
        if (auto live = weak.lock()) {
            live->SwitchOffFunctionKey();
        }
    });
    AddSubsystem(switcher);
    AddSubsystem(pen);
    AddSubsystem(qx1Receiver);
    AddSubsystem(voice);
    AddSubsystem(firmware);
    AddSubsystem(std::make_shared<Annotation>(buttons));
    AddSubsystem(std::make_shared<FunctionSwitcher>(buttons));
    AddSubsystem(std::make_shared<UpgradeApp>(switcher->GetLocalInterface()));
    AddSubsystem(qx1Manager);
}
