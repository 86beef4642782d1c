/*
 * Keeps what a short and a long press of the pen's button do, and lets clients read and change it
 * over HTTP. Initialize loads the configuration, hands it to the button service and only then
 * registers the routes. A change request runs through Change: ApplyChangeLocked checks the body
 * and alters the configuration, which is then saved, pushed to the clients and applied to the
 * button service. Pen connections, new clients and the update route only push the current list.
 * All these paths share config_ and take mutex_ once at their entry, so the helpers behind them
 * expect it to be held already.
 */
#include "button/qx1button_manager.h"

#include <filesystem>

#include "button/button_log.h"
#include "button/button_service.h"
#include "button/config_manager.h"
#include "button/function_application.h"
#include "common/http_message.h"
#include "libs/common/pen/pen_connection.h"
#include "vorn/system/environment.h"

namespace {

using libs::button::ButtonService;
using libs::common::pen::PenConnection;

// This text is a key of functions_ and is also compared in BuildFunctionList. An option in the
// configuration has to match it byte for byte to count as the one that opens an application.
constexpr const char* kOpenApplication = "打开应用";

// A number as an index: a floating value truncated toward zero, a boolean as 0 or 1. Another
// type throws the JSON library's type error; a value outside int's range counts as -1.
int IndexValue(const nlohmann::json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (!value.is_number()) {
        return value.get<int>();  // throws the type error
    }
    const double number = value.get<double>();
    // The range is checked on the double, because converting an out-of-range value to int is
    // undefined. So 2.9 gives 2, -0.5 gives 0, and both -1 and 2147483648 give -1. A NaN fails the
    // comparisons and gives -1 too, which ApplyChangeLocked refuses as out of range.
    return number > -1.0 && number < 2147483648.0 ? static_cast<int>(number) : -1;
}

}  // namespace

QX1ButtonManager::QX1ButtonManager(std::shared_ptr<ButtonService> buttons,
                                   app::button::ServerLookup server)
    : receiver_(std::make_shared<libs::common::receiver::ReceiverPen>()),
      buttons_(std::move(buttons)),
      server_(std::move(server)),
      functions_{{"启动/退出批注", ButtonService::kAnnotation},
                 {"播放/退出PPT", ButtonService::kSlideShow},
                 {kOpenApplication, ButtonService::kApplication}} {
    // config_ is still null here. A pen that connects before Initialize has run reaches
    // NotifyLocked, which then returns without pushing.
    receiver_->SetCallback([this](const std::shared_ptr<libs::common::object::Object>& object) {
        OnRecvData(object);
    });
}

// Defined here because the header only forward-declares ConfigManager, and the unique_ptr needs
// the complete type to delete it.
QX1ButtonManager::~QX1ButtonManager() = default;

std::string QX1ButtonManager::ConfigPath() {
    const std::string appData = Vorn::Environment::GetEnv("APPDATA", "");
    if (appData.empty()) {
        return (std::filesystem::current_path() / "button_config.json").string();
    }
    return (std::filesystem::path(appData) / "VellixService" / "button_config.json").string();
}

bool QX1ButtonManager::Initialize(Vorn::Configuration&) {
    // Built before the lock is taken, so a pen event waits only while the finished configuration
    // is put in place and applied.
    auto config = std::make_unique<ConfigManager>(ConfigPath());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = std::move(config);
        ApplyAppPath();
        ApplyPressFunctions();
    }
    // Outside the lock: the handlers take mutex_ themselves, and a std::mutex must not be locked
    // twice by one thread. By now config_ is set, so the first request finds a configuration.
    RegisterHttpHandlers();
    return true;
}

void QX1ButtonManager::RegisterHttpHandlers() {
    using Vorn::Http::HttpRequest;
    using Vorn::Http::HttpResponse;
    // The callbacks hold a plain `this`, so the manager has to outlive every call the server makes
    // to them.
    app::button::RegisterOpenCallback(server_, [this] { OnWebsocketOpen(); });
    app::button::RegisterPostRoute(server_, "/api/v1/buttonFunction/switch",
                                   [this](const HttpRequest& request, HttpResponse& response) {
                                       OnButtonFunctionSwitch(request, response);
                                   });
    app::button::RegisterPostRoute(server_, "/api/v1/buttonFunction/path",
                                   [this](const HttpRequest& request, HttpResponse& response) {
                                       OnButtonFunctionPath(request, response);
                                   });
    app::button::RegisterPostRoute(server_, "/api/v1/buttonFunction/update",
                                   [this](const HttpRequest& request, HttpResponse& response) {
                                       OnButtonFunctionUpdate(request, response);
                                   });
}

void QX1ButtonManager::OnRecvData(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object || object->GetType() != libs::common::object::kPenConnection) {
        return;
    }
    // The type check above is what makes this static_cast valid; it must stay in front of it.
    const auto& connection = static_cast<const PenConnection&>(*object);
    const bool qx1 = connection.from() == PenConnection::kQX1Dongle ||
                     connection.from() == PenConnection::kQX1Ble;
    if (connection.state() == PenConnection::kConnected && qx1) {
        NotifyConfigChanged();
    }
}

void QX1ButtonManager::NotifyConfigChanged() {
    std::lock_guard<std::mutex> lock(mutex_);
    NotifyLocked();
}

// Called with mutex_ held. It works from a JSON copy of the configuration, and at() throws if that
// copy lacks a member.
void QX1ButtonManager::NotifyLocked() {
    if (!config_) {
        return;
    }
    const nlohmann::json document = config_->ToJson();
    const nlohmann::json& shortPress = document.at("shortPress");
    const nlohmann::json& longPress = document.at("longPress");
    const nlohmann::json data = {{"pressShort", BuildFunctionList(shortPress)},
                                 {"pressLong", BuildFunctionList(longPress)},
                                 {"pressShortSelectedIndex", shortPress.at("selectedIndex")},
                                 {"pressLongSelectedIndex", longPress.at("selectedIndex")}};
    app::button::PushToClients(server_, "/qx1/buttonFunction/list", data);
    BUTTON_LOG(0) << "QX1 List : " << app::common::ToJsonText(data);
}

// Turns the option texts into list entries whose index is the position that a switch request sends
// back. With "/opt/a/draw" as appPath, a selected open-application entry is named "打开draw" and has
// no intent. Not selected, it keeps its plain name and carries the intent "open_dialog_filter";
// other options get an empty intent.
nlohmann::json QX1ButtonManager::BuildFunctionList(const nlohmann::json& press) {
    nlohmann::json list = nlohmann::json::array();
    const nlohmann::json& options = press.at("options");
    const int selected = press.at("selectedIndex").get<int>();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string name = options[i].get<std::string>();
        nlohmann::json function = {{"index", i}};
        // A selectedIndex of -1 would turn into a huge unsigned number in the cast, so the sign is
        // tested as well and no entry counts as selected.
        if (name == kOpenApplication && static_cast<std::size_t>(selected) == i && selected >= 0) {
            const std::string path = press.at("appPath").get<std::string>();
            // Takes what follows the last slash: "/opt/a/draw" gives "draw", and a path without a
            // slash is used whole. "/opt/a/" or an empty path leaves nothing, and the generic word
            // is used below.
            std::string label =
                path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
            function["name"] = "打开" + (label.empty() ? std::string("应用") : label);
        } else {
            function["name"] = name;
            function["intent"] = name == kOpenApplication ? "open_dialog_filter" : "";
        }
        list.push_back({{"function", function}});
    }
    return list;
}

// Needs config_ set and mutex_ held, as does ApplyPressFunctions.
void QX1ButtonManager::ApplyAppPath() {
    buttons_->SetApplicationPath(config_->shortPress.appPath, config_->longPress.appPath);
}

void QX1ButtonManager::ApplyPressFunctions() {
    buttons_->SetPressFunction(ButtonService::kShortPress,
                               FunctionNumber(config_->shortPress.SelectedOption()));
    buttons_->SetPressFunction(ButtonService::kLongPress,
                               FunctionNumber(config_->longPress.SelectedOption()));
}

// An option text that functions_ does not know maps to kNoFunction rather than failing, so the
// configuration may list options without a function here.
int QX1ButtonManager::FunctionNumber(const std::string& option) const {
    const auto found = functions_.find(option);
    return found == functions_.end() ? ButtonService::kNoFunction : found->second;
}

// Maps the names used in requests to the configuration's members; any other name gives null. The
// pointer leads into config_, so use it only while mutex_ is held.
PressConfig* QX1ButtonManager::PressNamed(const std::string& name) {
    if (name == "pressShort") {
        return &config_->shortPress;
    }
    if (name == "pressLong") {
        return &config_->longPress;
    }
    return nullptr;
}

void QX1ButtonManager::OnButtonFunctionSwitch(const Vorn::Http::HttpRequest& request,
                                              Vorn::Http::HttpResponse& response) {
    Change(request, response, false);
}

void QX1ButtonManager::OnButtonFunctionPath(const Vorn::Http::HttpRequest& request,
                                            Vorn::Http::HttpResponse& response) {
    // The body carries a path of the user's: its length is logged, never its text.
    BUTTON_LOG(1) << "OnButtonFunctionPath: a body of " << request.GetBody().size() << " bytes";
    Change(request, response, true);
}

// Shared by both change routes; `withPath` tells whether the body must also bring an application
// path. If ApplyChangeLocked throws on a missing or wrongly typed member, nothing has been
// altered, and saving, pushing and replying are all skipped.
void QX1ButtonManager::Change(const Vorn::Http::HttpRequest& request,
                              Vorn::Http::HttpResponse& response, bool withPath) {
    app::common::HttpRequestData data;
    data.Parse(request);
    app::common::HttpResponseData reply;
    reply.SetCode("000000", data);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!config_) {
        reply.code = kSaveFailed;
        reply.message = "no button configuration";
        app::common::WriteHttpResponse(reply, response);
        return;
    }
    ApplyChangeLocked(data.body, withPath, request.GetPeerUid(), reply);
    // Runs after a refusal too, and a failed save then replaces the refusal's code in the reply.
    // The choice in memory is not taken back when saving fails.
    if (!config_->SaveConfig()) {
        reply.code = kSaveFailed;
        reply.message = "the button configuration could not be saved";
    }
    // Clients get the list even when the change was refused, so their display returns to the
    // choice in force.
    NotifyLocked();
    // The path goes to the button service before the functions, so a press that is switched to
    // opening an application already has its new path. A plain switch cannot alter the path and
    // skips this.
    if (withPath) {
        ApplyAppPath();
    }
    ApplyPressFunctions();
    app::common::WriteHttpResponse(reply, response);
}

// Called with mutex_ held. Takes the press's new choice (and path) from the body into the
// configuration, or says in `reply` why not.
void QX1ButtonManager::ApplyChangeLocked(const nlohmann::json& body, bool withPath,
                                         std::optional<std::uint32_t> sender,
                                         app::common::HttpResponseData& reply) {
    auto refuse = [&reply](const char* code) {
        reply.code = code;
        reply.message = app::button::kIllegalParam;
    };
    if (!body.is_object()) {
        refuse("00000002");
        return;
    }
    // Every member is read, and a wrong type throws, before anything changes.
    const std::string name = body.at("name").get<std::string>();
    const int index = IndexValue(body.at("index"));
    const std::string path = withPath ? body.at("path").get<std::string>() : "";
    PressConfig* press = PressNamed(name);
    // The checks run from name to index to path, and the first failure decides the code. With
    // three options, indexes 0 to 2 pass and 3 gives kIndexOutOfRange without the path being
    // looked at. Path and index are stored together only after every check has passed.
    if (!press) {
        refuse("00000003");
    } else if (index < 0 || static_cast<std::size_t>(index) >= press->options.size()) {
        refuse(kIndexOutOfRange);
    } else if (const std::string reason = withPath ? RefusePath(path, sender) : "";
               !reason.empty()) {
        BUTTON_LOG(2) << "the application path of " << name << " was refused: " << reason;
        refuse(kPathRefused);
    } else {
        if (withPath) {
            press->appPath = path;
        }
        press->selectedIndex = index;
        reply = app::common::HttpResponseData{};
        reply.code = "000000";
    }
}

std::string QX1ButtonManager::RefusePath(const std::string& path,
                                         std::optional<std::uint32_t> sender) const {
    // An empty answer means the path is accepted. When the application function is gone, the text
    // returned is not empty, so the path is refused rather than stored unchecked.
    const auto application = buttons_->GetApplication().lock();
    return application ? application->RefusePath(path, sender) : "no application function";
}

// Neither reads the request nor fills the response; the answer reaches the clients as the pushed
// list.
void QX1ButtonManager::OnButtonFunctionUpdate(const Vorn::Http::HttpRequest&,
                                              Vorn::Http::HttpResponse&) {
    NotifyConfigChanged();
}
