/*
 * Connects the program's own upgrade to local clients through two HTTP routes and two pushes. An
 * opening client triggers CheckUpgradeVersion, which lets one check at a time through to the
 * worker; the worker asks the update server and then pushes the outcome. The routes work from the
 * answer kept in the version information and do not wait for a new check. Initialize has to run
 * first, because it fills the parts that the other methods use without testing them.
 */
#include "upgrade/upgrade_app.h"

#include <nlohmann/json.hpp>

#include "common/http_message.h"
#include "common/http_route.h"
#include "common/pen_link_log.h"
#include "libs/upgrade/upgrade_manager.h"
#include "libs/upgrade/version_info.h"
#include "receiver/local_interface.h"
#include "vorn/component/http_server.h"
#include "vorn/config/configuration.h"
#include "vorn/string/guid.h"

namespace {

constexpr const char* kSetupArgs = "/S";

}  // namespace

UpgradeApp::UpgradeApp(std::shared_ptr<app::receiver::LocalInterface> local, Parts parts)
    : local_(std::move(local)), parts_(std::move(parts)) {}

UpgradeApp::~UpgradeApp() = default;

bool UpgradeApp::Initialize(Vorn::Configuration& configuration) {
    // Read first, because the version information created below takes its appKey.
    server_ = libs::upgrade::UpdateServer::FromConfiguration(configuration);
    // Parts passed to the constructor are kept; only empty ones get the default.
    if (!parts_.manager) {
        parts_.manager = std::make_shared<libs::upgrade::UpgradeManager>();
    }
    if (!parts_.versionInfo) {
        parts_.versionInfo = std::make_shared<libs::upgrade::VersionInfo>(server_.appKey);
    }
    if (!parts_.post) {
        parts_.post = &libs::upgrade::PostToThreadPool;
    }
    // The callbacks hold a weak pointer, so they do not keep the app alive and do nothing once it
    // is gone. It needs a shared_ptr that already owns this object.
    std::weak_ptr<UpgradeApp> self = weak_from_this();
    parts_.manager->GetStateManager()->SetCallback([self](int state) {
        if (auto app = self.lock()) {
            app->PushUpgradeState(state);
        }
    });
    if (local_) {
        local_->AddOpenCallback([self] {
            if (auto app = self.lock()) {
                app->CheckUpgradeVersion();
            }
        });
    }
    app::common::AddServiceRoute("/api/v1/upgradeVersion", Vorn::Http::HttpMethod::Get,
                                 [self](const auto& request, auto& reply) {
                                     if (auto app = self.lock()) {
                                         app->OnGetUpgradeVersion(request, reply);
                                     }
                                 });
    app::common::AddServiceRoute("/api/v1/upgrade", Vorn::Http::HttpMethod::Post,
                                 [self](const auto& request, auto& reply) {
                                     if (auto app = self.lock()) {
                                         app->OnUpgrade(request, reply);
                                     }
                                 });
    return true;
}

void UpgradeApp::CheckUpgradeVersion() {
    if (!BeginCheck()) {
        return;  // this client is listed already and hears the running check's result
    }
    if (!PostVersionCheck()) {
        PEN_LINK_LOG(2) << "no worker for the version check: clients hear the last answer";
        // The flag is cleared here because RunVersionCheck will not run; left set, it would turn
        // away later checks for good.
        EndCheck();
        PushCheckResult();
    }
}

bool UpgradeApp::BeginCheck() {
    std::lock_guard<std::mutex> lock(checkMutex_);
    // Test and set happen under one lock, so of two clients opening together just one gets true.
    if (checking_) {
        return false;
    }
    checking_ = true;
    return true;
}

void UpgradeApp::EndCheck() {
    std::lock_guard<std::mutex> lock(checkMutex_);
    checking_ = false;
}

bool UpgradeApp::PostVersionCheck() {
    std::weak_ptr<UpgradeApp> self = weak_from_this();
    try {
        return parts_.post([self] {
            if (auto app = self.lock()) {
                app->RunVersionCheck();
            }
        });
    } catch (const std::exception& e) {
        // An exception while posting counts as "not taken", so the caller releases the flag and
        // pushes the last answer in both cases.
        PEN_LINK_LOG(3) << "cannot start the version check: " << e.what();
        return false;
    }
}

void UpgradeApp::RunVersionCheck() {
    parts_.versionInfo->RequestPivoVersionInfo(server_.VersionUrl());
    // Ended before the push: a client that connected before this point is listed for the push,
    // and one that connects after it starts a check of its own.
    EndCheck();
    PushCheckResult();
}

void UpgradeApp::PushCheckResult() {
    // A state other than 0 takes precedence: the client is then sent "/upgradeState" in place of
    // the versions.
    const int state = parts_.manager->GetStateManager()->GetState();
    if (state != 0) {
        PushUpgradeState(state);
    } else {
        PushUpgradeVersion();
    }
}

namespace {

// "checkFailed" lets the client tell a failed check from an up-to-date program; the offer of an
// earlier check stays.
nlohmann::json VersionData(const libs::upgrade::VersionInfo& info) {
    // One copy serves both fields, so latestVersion and upgradeable agree even if a check finishes
    // meanwhile. Without an update they are "" and false.
    const auto answer = info.GetAnswer();
    return {{"checkFailed", info.LastCheckFailed()},
            {"latestVersion", answer.hasUpdate ? answer.targetVersionCode : std::string()},
            {"localVersion", info.GetLocalVersion()},
            {"upgradeable", answer.hasUpdate}};
}

}  // namespace

void UpgradeApp::OnGetUpgradeVersion(const app::common::HttpRequestData& request,
                                     app::common::HttpResponseData& reply) {
    reply.SetCode("000000", request);
    // Answers at once from what the last check left; the request itself starts no check.
    reply.data = VersionData(*parts_.versionInfo);
}

void UpgradeApp::OnUpgrade(const app::common::HttpRequestData& request,
                           app::common::HttpResponseData& reply) {
    // The offer is read once, so the URL and the MD5 handed to the manager belong to the same
    // answer.
    const auto answer = parts_.versionInfo->GetAnswer();
    if (!answer.hasUpdate) {
        reply.SetCode("000010", request);
        reply.message = "no update available";
        return;
    }
    const std::string taskId = Vorn::Guid::Create().ToString("-", true);
    // Success only means that the upgrade was started: its progress reaches clients through the
    // state callback set in Initialize.
    if (!parts_.manager->StartUpgrade(taskId, "ServiceUpgrade", answer.downloadUrl, answer.fileMd5,
                                      kSetupArgs)) {
        reply.SetCode("000010", request);
        reply.message = "an upgrade is under way";
        return;
    }
    reply.SetCode("000000", request);
}

void UpgradeApp::PushUpgradeState(int state) {
    if (local_) {
        local_->Push("/upgradeState", nlohmann::json{{"state", state}}.dump());
    }
}

void UpgradeApp::PushUpgradeVersion() {
    if (local_) {
        local_->Push("/upgradeVersion", app::common::ToJsonText(VersionData(*parts_.versionInfo)));
    }
}
