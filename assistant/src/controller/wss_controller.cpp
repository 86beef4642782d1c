/*
 * Turns pushes from the local service into Qt signals and calls from the interface into HTTP
 * requests to 127.0.0.1. Initialize fills the handler table, builds the link and watches for the
 * service's node; the link calls MakeClient, which looks up the port and protocol that the HTTP
 * requests use as well. A push enters at OnWsMessage and is held back until PrepareDispatch has
 * replayed what came earlier; after that it goes straight to its topic's handler. The flags and
 * the two stores behind this switch are guarded by cacheMutex_.
 */
#include "controller/wss_controller.h"

#include <json/writer.h>

#include <optional>
#include <string>

#include "controller/proxy_client.h"
#include "controller/push_members.h"
#include "controller/service_link.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/component/application_singleton.h"
#include "vorn/config/configuration.h"
#include "vorn/http_client/http_client.h"
#include "vorn/rpc/auto_discover.h"
#include "vorn/rpc/node_publication.h"
#include "vorn/string/format.h"

#define CONTROLLER_LOG(level) VORN_HOOK_LOG(__func__, level)

namespace {

constexpr long kRequestTimeoutMs = 3000;
constexpr int kButtonSlots = 10;
constexpr std::chrono::milliseconds kDefaultPause{5000};

std::string RequestUrl(unsigned short port, const std::string& route, bool tls) {
    const std::string pattern = tls ? "https://127.0.0.1:%hu%s" : "http://127.0.0.1:%hu%s";
    return Vorn::Format(pattern, port, route);
}

Quenby::CHttpRequestParam RequestParam(const std::string& url) {
    Quenby::CHttpRequestParam request(url);
    request.SetConnectTimeout(kRequestTimeoutMs);
    request.SetTransferTimeout(kRequestTimeoutMs);
    return request;
}

void GetHttpMessage(unsigned short port, const std::string& route, bool tls) {
    const std::string url = RequestUrl(port, route, tls);
    Quenby::CHttpResponseParam response;
    // Only code 200 counts as success, so another 2xx answer is logged as a failure. The outcome
    // goes to the log alone; the caller gets nothing back.
    if (Quenby::HttpGet(RequestParam(url), response) && response.GetResponseCode() == 200) {
        CONTROLLER_LOG(Vorn::LogInfo)
            << "url [" << url << "] get success, response body:  " << response.GetBody();
    } else {
        CONTROLLER_LOG(Vorn::LogFailure) << "url [" << url << "] get failed,"
                                         << " code: " << response.GetResponseCode();
    }
}

void PostHttpMessage(unsigned short port, const std::string& route, const std::string& body,
                     bool tls) {
    const std::string url = RequestUrl(port, route, tls);
    Quenby::CHttpResponseParam response;
    if (Quenby::HttpPost(RequestParam(url), body, response) && response.GetResponseCode() == 200) {
        CONTROLLER_LOG(Vorn::LogInfo) << "url [" << url << "] post success,[request body] " << body
                                      << "\n[response body] " << response.GetBody();
    } else {
        CONTROLLER_LOG(Vorn::LogFailure) << "url [" << url << "] post failed, body: " << body
                                         << ", code: " << response.GetResponseCode();
    }
}

// Compact, members in name order (jsoncpp keeps them so), UTF-8 as it is, then a line feed.
std::string BodyText(const Json::Value& body) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, body) + "\n";
}

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// A duration setting in milliseconds; the default where it is missing, not a number or not
// positive.
std::chrono::milliseconds Milliseconds(Vorn::Configuration& configuration, const char* key) {
    try {
        // A configured 0 or -5 reads well but still yields the default of 5000 ms, so a wait is
        // never zero or negative.
        const int value = configuration.GetInt(key, static_cast<int>(kDefaultPause.count()));
        return value > 0 ? std::chrono::milliseconds(value) : kDefaultPause;
    } catch (const std::exception&) {
        CONTROLLER_LOG(Vorn::LogFailure) << key << " is not a number of milliseconds";
        return kDefaultPause;
    }
}

// Entry `index` of the list gets the element's function name, for the indexes the list has.
QStringList ButtonOptions(const Json::Value& elements) {
    QStringList options;
    // Filling all ten slots first makes the list's length fixed and each index below valid. An
    // element with index 3 lands in options[3] even if it comes first, slots nobody names stay
    // empty, and index 10 or -1 is dropped. Of two elements with the same index the later one
    // wins.
    for (int i = 0; i < kButtonSlots; ++i) {
        options.append(QString());
    }
    for (const Json::Value& element : elements) {
        const Json::Value function = ObjectMember(element, "function");
        const int index = IntMember(function, "index");
        if (index >= 0 && index < kButtonSlots) {
            options[index] = ToQString(TextMember(function, "name"));
        }
    }
    return options;
}

// The service's record as the link compares it: its port and protocol.
std::optional<std::string> LookUpServiceRecord() {
    unsigned short port = 0;
    Vorn::Rpc::Protocol protocol = Vorn::Rpc::None;
    if (!Vorn::Rpc::FindNode(WSSController::kNodeName, port, protocol)) {
        return std::nullopt;
    }
    // Joining both parts makes a change of either one show up as a different text, for example
    // when the service comes back on another port.
    return std::to_string(port) + "/" + std::to_string(static_cast<int>(protocol));
}

}  // namespace

WSSController::WSSController() = default;

// The watch and the client's callback both capture this, so they are ended before the members they
// use are destroyed.
WSSController::~WSSController() {
    Stop();
}

// One instance serves the whole process, built at the first call, so Watch and Unwatch reach the
// same object.
Vorn::Rpc::AutoDiscover& WSSController::GetRpcDiscover() {
    static Vorn::Rpc::AutoDiscover discover;
    return discover;
}

bool WSSController::Initialize(Vorn::Configuration& configuration) {
    caFile_ = configuration.GetString("wsscontroller.cafile", "");
    // The same file serves both ways to the service: it is given to the HTTP client here and to
    // each WebSocket client in MakeClient. A file that is not accepted is logged and the start
    // goes on.
    if (!caFile_.empty() && !Quenby::SetAdditionalCaFile(caFile_)) {
        CONTROLLER_LOG(Vorn::LogFailure) << "no certificate in " << caFile_;
    }
    retryPause_ = Milliseconds(configuration, "wsscontroller.retrypause");
    // The handler table is complete before any client can deliver a push.
    RegisterHandlers();
    link_ = std::make_unique<ServiceLink>([this] { return MakeClient(); }, &LookUpServiceRecord,
                                          Milliseconds(configuration, "wsscontroller.relinkwait"));
    // Registered after link_ is built, because OnServiceFound does nothing while link_ is null and
    // a service found that early would go unnoticed.
    watchId_ = GetRpcDiscover().Watch(kNodeName, [this](const std::string&, unsigned short,
                                                        Vorn::Rpc::Protocol) { OnServiceFound(); });
    WatchOtherRun();
    return true;
}

void WSSController::WatchOtherRun() {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    auto* singleton = application == nullptr
                          ? nullptr
                          : dynamic_cast<Vorn::Component::ApplicationSingleton*>(
                                application->FindSubsystem("ApplicationSingletonSystem").get());
    // Null covers three cases: no application, no subsystem of that name, or one of another type.
    // The controller then works on, only without sigOtherRun.
    if (singleton == nullptr) {
        CONTROLLER_LOG(Vorn::LogFailure) << "no ApplicationSingletonSystem: other runs unseen";
        return;
    }
    singleton->SetOtherRunCallback([this] {
        CONTROLLER_LOG(Vorn::LogInfo) << "other run";
        emit sigOtherRun();
    });
}

void WSSController::Stop() {
    // Zero means no watch is held, so a second Stop, such as the destructor's after an explicit
    // one, does not call Unwatch again. The watch goes first so that new discoveries are not
    // passed to a link that is being stopped.
    if (watchId_ != 0) {
        GetRpcDiscover().Unwatch(watchId_);
        watchId_ = 0;
    }
    if (link_) {
        link_->Stop();
    }
}

void WSSController::ResolvePortAndProtocol() {
    unsigned short port = 0;
    Vorn::Rpc::Protocol protocol = Vorn::Rpc::None;
    // A failed lookup returns before anything is assigned, so port_ and tls_ keep the values of
    // the last successful one.
    if (!Vorn::Rpc::FindNode(kNodeName, port, protocol)) {
        CONTROLLER_LOG(Vorn::LogFailure) << "can't find node: " << kNodeName;
        return;
    }
    CONTROLLER_LOG(Vorn::LogInfo) << "find node: " << kNodeName << "| port: " << port
                                  << "| protocol: " << static_cast<int>(protocol);
    port_ = port;
    if (protocol == Vorn::Rpc::Https) {
        tls_ = true;
    } else if (protocol == Vorn::Rpc::Http) {
        tls_ = false;
    } else {
        CONTROLLER_LOG(Vorn::LogFailure) << "no matching protocol";
    }
}

void WSSController::OnServiceFound() {
    if (link_) {
        link_->ServiceFound();
    }
}

// Runs on the link thread, which then connects the client.
std::shared_ptr<ProxyClient> WSSController::MakeClient() {
    // Looked up anew for each client, so that a service that has moved to another port is reached
    // by the next client and by later HTTP requests.
    ResolvePortAndProtocol();
    ProxyClientOptions options;
    options.useTls = tls_;
    options.port = port_;
    options.path = kNodeName;
    options.caFile = caFile_;
    options.retryPause = retryPause_;
    auto client = std::make_shared<ProxyClient>(options);
    // Set before the client is handed to the link, hence before it connects, so that the first
    // push already finds its receiver.
    client->SetMessageCallback(
        [this](const std::string& traceId, const std::string& topic, const Json::Value& data) {
            OnWsMessage(traceId, topic, data);
        });
    return client;
}

// Sorts a push into one of three ways: queued during a replay, cached before it, dispatched after
// it. The first argument, a trace id, is not used.
void WSSController::OnWsMessage(const std::string&, const std::string& topic,
                                const Json::Value& data) {
    {
        std::lock_guard<std::mutex> hold(cacheMutex_);
        // Must be checked before ready_, which is still false during a replay. A push put into
        // cache_ at that point would be lost, because PrepareDispatch has already taken its copy.
        if (replaying_) {
            arrivedDuringReplay_.emplace_back(topic, data);
            return;
        }
        if (!ready_) {
            SaveToCache(topic, data);
            return;
        }
    }
    // Dispatched with the lock released: a directly connected slot runs inside the emit, and one
    // that called PrepareDispatch would otherwise lock the same mutex twice.
    ProcessWsMsg(topic, data);
}

// Keeps just the latest push of each topic: after "/battery" with 80 and then 75, only 75 is
// replayed. The caller must hold cacheMutex_.
void WSSController::SaveToCache(const std::string& topic, const Json::Value& data) {
    cache_[topic] = data;
}

// Call this once the receivers of the signals are connected, since a signal emitted earlier
// reaches nobody. The replay runs on the calling thread, and a further call during or after it
// returns at once. Cached topics are replayed in no particular order, as the map is unordered.
void WSSController::PrepareDispatch() {
    std::unordered_map<std::string, Json::Value> cached;
    {
        std::lock_guard<std::mutex> hold(cacheMutex_);
        if (ready_ || replaying_) {
            return;
        }
        // Raised under the same lock as the copy is made, so that each push is either in the copy
        // or in arrivedDuringReplay_, and not in both or neither.
        replaying_ = true;
        cached = cache_;
    }
    for (const auto& [topic, data] : cached) {
        ProcessWsMsg(topic, data);
    }
    // What arrived meanwhile follows, until a look under the lock finds nothing more: from then
    // on pushes are dispatched as they arrive.
    for (;;) {
        std::vector<std::pair<std::string, Json::Value>> arrived;
        {
            std::lock_guard<std::mutex> hold(cacheMutex_);
            // The empty check and the change of both flags share one hold of the lock. Were the
            // lock released between them, a push could still be queued after the last look and
            // stay there undelivered.
            if (arrivedDuringReplay_.empty()) {
                replaying_ = false;
                ready_ = true;
                return;
            }
            // The swap empties the shared list in one short step and keeps the order of arrival.
            // Handlers then run without the lock, and pushes that come meanwhile wait for the next
            // round.
            arrived.swap(arrivedDuringReplay_);
        }
        for (const auto& [topic, data] : arrived) {
            ProcessWsMsg(topic, data);
        }
    }
}

void WSSController::ProcessWsMsg(const std::string& topic, const Json::Value& data) {
    // The table is read without a lock, which holds because RegisterHandlers fills it before the
    // link exists and nothing changes it later.
    const auto handler = handlers_.find(topic);
    if (handler == handlers_.end()) {
        CONTROLLER_LOG(Vorn::LogFailure) << "handler [" << topic << "] not find";
        return;
    }
    // An exception from a handler or a directly connected slot ends here, so one bad push stops
    // neither the replay loop nor the client's callback.
    try {
        handler->second(data);
    } catch (const std::exception& error) {
        CONTROLLER_LOG(Vorn::LogError) << "handler [" << topic << "] failed: " << error.what();
    }
}

void WSSController::RegisterHandlers() {
    handlers_["/battery"] = [this](const Json::Value& data) {
        emit sigBatteryChange(IntMember(data, "percentage"));
    };
    handlers_["/connectState"] = [this](const Json::Value& data) { HandleConnectState(data); };
    handlers_["/functionKey/entry"] = [this](const Json::Value& data) {
        emit sigFunctionKeyEnable(BoolMember(data, "enable"));
    };
    // Does nothing on purpose of the table: with an entry the topic counts as known, and its
    // pushes are not logged as lacking a handler.
    handlers_["/functionKey/state"] = [](const Json::Value&) {};
    handlers_["/cursor"] = [this](const Json::Value& data) {
        emit sigAirMouseState(BoolMember(data, "show"));
    };
    handlers_["/functionKey/switch"] = [this](const Json::Value& data) {
        emit sigFunctionkeySwitch(IntMember(data, "index"));
    };
    handlers_["/brush"] = [this](const Json::Value& data) {
        emit sigNoteconfig(IntMember(data, "color"), IntMember(data, "thickness"));
    };
    handlers_["/qx1/buttonFunction/list"] = [this](const Json::Value& data) {
        HandleButtonFunctionList(data);
    };
    handlers_["/upgradeVersion"] = [this](const Json::Value& data) {
        // The result of the check is emitted before the versions, so a directly connected receiver
        // knows whether it failed when they arrive. "/firmwareVersion" keeps the same order.
        emit sigUpgradeCheckFailed(BoolMember(data, "checkFailed"));
        emit sigVersionInfo(ToQString(TextMember(data, "localVersion")),
                            ToQString(TextMember(data, "latestVersion")),
                            BoolMember(data, "upgradeable"));
    };
    handlers_["/upgradeState"] = [this](const Json::Value& data) {
        emit sigUpgradeStatus(IntMember(data, "state"));
    };
    handlers_["/connectConfirm"] = [this](const Json::Value& data) {
        emit sigConnectConfirm(ToQString(TextMember(data, "name")),
                               ToQString(TextMember(data, "address")));
    };
    handlers_["/toastMessage"] = [this](const Json::Value& data) {
        emit sigToastMessage(ToQString(TextMember(data, "message")), IntMember(data, "type"));
    };
    handlers_["/voice/message"] = [this](const Json::Value& data) {
        emit sigVoiceMessage(IntMember(data, "status"), ToQString(TextMember(data, "message")));
    };
    handlers_["/voice/quit"] = [this](const Json::Value&) { emit sigVoiceQuit(); };
    handlers_["/firmwareVersion"] = [this](const Json::Value& data) {
        emit sigFirmwareCheckFailed(BoolMember(data, "checkFailed"));
        emit sigFirmwareVersionInfo(ToQString(TextMember(data, "localVersion")),
                                    ToQString(TextMember(data, "latestVersion")),
                                    BoolMember(data, "upgradeable"));
    };
    handlers_["/firmwareUpgradeState"] = [this](const Json::Value& data) {
        emit sigFirmwareUpgradeState(IntMember(data, "state"));
    };
    handlers_["/functionKey/openNotice"] = [this](const Json::Value&) {
        emit sigShowOpenFunctionKeyNotice();
    };
}

// Only "connect" and "disconnect" change the connection status. "pairTimeout" emits sigPairTimeout
// and then sigConnectFrom, any other state emits sigConnectFrom alone, and "disconnect" is the one
// state that leaves "from" out.
void WSSController::HandleConnectState(const Json::Value& data) {
    const std::string state = TextMember(data, "state");
    if (state == "connect") {
        emit sigConnecStatus(true);
        emit sigConnectFrom(IntMember(data, "from"));
    } else if (state == "disconnect") {
        emit sigConnecStatus(false);
    } else {
        if (state == "pairTimeout") {
            emit sigPairTimeout();
        }
        emit sigConnectFrom(IntMember(data, "from"));
    }
}

void WSSController::HandleButtonFunctionList(const Json::Value& data) {
    const int shortIndex = IntMember(data, "pressShortSelectedIndex");
    const int longIndex = IntMember(data, "pressLongSelectedIndex");
    // Both option lists go out before the selected indexes, so that a receiver already holds the
    // entries when it is told which one is selected.
    emit sigShortPressOptions(ButtonOptions(ArrayMember(data, "pressShort")));
    emit sigLongPressOptions(ButtonOptions(ArrayMember(data, "pressLong")));
    emit sigShortPressIndex(shortIndex);
    emit sigLongPressIndex(longIndex);
}

// Uses the port and protocol last found by ResolvePortAndProtocol, which runs when the link asks
// for a client; no lookup is made here.
void WSSController::Get(const char* route) {
    GetHttpMessage(port_, route, tls_);
}

void WSSController::Post(const char* route, const std::string& body) {
    PostHttpMessage(port_, route, body, tls_);
}

// Color 2 and thickness 5 are sent as {"color":2,"thickness":5} and a line feed.
void WSSController::SetNoteConfig(int color, int thickness) {
    Json::Value body;
    body["color"] = color;
    body["thickness"] = thickness;
    Post("/api/v1/setBrush", BodyText(body));
}

void WSSController::SetFunctionKey(bool enable) {
    Json::Value body;
    body["enable"] = enable;
    Post("/api/v1/setFunctionKey", BodyText(body));
}

void WSSController::ConnectConfirm(QString name, QString address) {
    Json::Value body;
    body["address"] = address.toStdString();
    body["name"] = name.toStdString();
    Post("/api/v1/connectConfirm", BodyText(body));
}

// The reply is merely logged. The versions the interface shows come through the "/upgradeVersion"
// push and its signals.
void WSSController::CheckUpgrade() {
    Get("/api/v1/upgradeVersion");
}

void WSSController::AppUpgrade() {
    Post("/api/v1/upgrade", "");
}

void WSSController::FirmwareUpgrade() {
    Post("/api/v1/firmwareUpgrade", "");
}

void WSSController::FuncSwitch(QString name, int index) {
    Json::Value body;
    body["index"] = index;
    body["name"] = name.toStdString();
    Post("/api/v1/buttonFunction/switch", BodyText(body));
}

// Sends the index and name as FuncSwitch does, with the path added. The order of the assignments
// does not matter, because the body is written in name order.
void WSSController::FuncAppPath(QString name, int index, QString path) {
    Json::Value body;
    body["index"] = index;
    body["name"] = name.toStdString();
    body["path"] = path.toStdString();
    Post("/api/v1/buttonFunction/path", BodyText(body));
}

// Sends an empty body, not an empty JSON object, as both upgrade requests do.
void WSSController::FuncUpdate() {
    Post("/api/v1/buttonFunction/update", "");
}
