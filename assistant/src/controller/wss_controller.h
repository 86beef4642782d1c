#pragma once

#include <json/value.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/subsystem/subsystem.h"

class ProxyClient;
class ServiceLink;

namespace Vorn {
class Configuration;
namespace Rpc {
class AutoDiscover;
}
}  // namespace Vorn

// The user-interface program's link to VellixService: finds the service through discovery, keeps
// one WebSocket client connected to its push endpoint, turns every push into a signal (keeping the
// last push of each topic until the screens are ready), and sends the user's requests to the
// service's HTTP routes.
//
// Settings read by Initialize (for tests and the project's own CA; defaults in brackets):
//   wsscontroller.cafile      PEM trust anchors for "wss" and "https" beside the system's [none]
//   wsscontroller.retrypause  ms between the attempts of one WebSocket opening [5000]
//   wsscontroller.relinkwait  ms after a lost link before the record is looked at again [5000]
class WSSController : public QObject, public Vorn::Subsystem {
    Q_OBJECT

public:
    // The service's discovery node and its WebSocket path.
    static constexpr const char* kNodeName = "VellixService";

    WSSController();
    ~WSSController() override;

    const char* Name() const override { return "WSSController"; }
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}
    void Start() override {}
    void Stop() override;

    // Dispatches the cached pushes and every later one. Called once the screens exist.
    void PrepareDispatch();

signals:
    void sigBatteryChange(int percentage);
    void sigConnecStatus(bool connected);
    void sigConnectFrom(int from);
    void sigShortPressIndex(int index);
    void sigLongPressIndex(int index);
    void sigShortPressOptions(QStringList options);
    void sigLongPressOptions(QStringList options);
    void sigPairTimeout();
    void sigFunctionKeyEnable(bool enable);
    void sigAirMouseState(bool show);
    void sigFunctionkeySwitch(int index);
    void sigOtherRun();
    void sigNoteconfig(int color, int thickness);
    void sigConnectConfirm(QString name, QString address);
    // Whether the service's latest program (firmware) check got no answer; told before the
    // version report it came with. A service that does not say reads as false.
    void sigUpgradeCheckFailed(bool failed);
    void sigVersionInfo(QString localVersion, QString latestVersion, bool upgradeable);
    void sigUpgradeStatus(int state);
    void sigToastMessage(QString message, int type);
    void sigVoiceMessage(int status, QString message);
    void sigVoiceQuit();
    void sigFirmwareCheckFailed(bool failed);
    void sigFirmwareVersionInfo(QString localVersion, QString latestVersion, bool upgradeable);
    void sigFirmwareUpgradeState(int state);
    void sigShowOpenFunctionKeyNotice();

public slots:
    void SetNoteConfig(int color, int thickness);
    void SetFunctionKey(bool enable);
    void ConnectConfirm(QString name, QString address);
    void CheckUpgrade();
    void AppUpgrade();
    void FirmwareUpgrade();
    void FuncSwitch(QString name, int index);
    void FuncAppPath(QString name, int index, QString path);
    void FuncUpdate();

private:
    using Handler = std::function<void(const Json::Value& data)>;

    static Vorn::Rpc::AutoDiscover& GetRpcDiscover();
    void ResolvePortAndProtocol();
    void OnServiceFound();
    std::shared_ptr<ProxyClient> MakeClient();
    void OnWsMessage(const std::string& traceId, const std::string& topic, const Json::Value& data);
    void SaveToCache(const std::string& topic, const Json::Value& data);
    void ProcessWsMsg(const std::string& topic, const Json::Value& data);
    void WatchOtherRun();
    void RegisterHandlers();
    void HandleConnectState(const Json::Value& data);
    void HandleButtonFunctionList(const Json::Value& data);
    void Get(const char* route);
    void Post(const char* route, const std::string& body);

    int watchId_ = 0;
    std::atomic<std::uint16_t> port_{0};
    std::atomic<bool> tls_{false};
    std::unordered_map<std::string, Handler> handlers_;
    std::unordered_map<std::string, Json::Value> cache_;
    // Pushes that arrive while the replay runs, in their order; the replay dispatches them after
    // the cached ones, so that no push overtakes an older one and the receiving thread never
    // waits for the replay.
    std::vector<std::pair<std::string, Json::Value>> arrivedDuringReplay_;
    // Held only to store or take pushes, never while a push is dispatched.
    std::mutex cacheMutex_;
    bool replaying_ = false;  // under cacheMutex_
    std::atomic<bool> ready_{false};

    std::string caFile_;
    std::chrono::milliseconds retryPause_{5000};
    std::unique_ptr<ServiceLink> link_;
};
