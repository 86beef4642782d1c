/*
 * Joins the button service to the connected clients in both directions. Events of the magnifier,
 * the application launch and the cursor arrive through callbacks set in the constructor and leave
 * as pushes, while two POST routes and the socket-open callback carry the clients' wishes back to
 * the service. The key's on/off state is kept in the settings under kEntryKey: a set request
 * applies it and then saves it, and a new connection reads it, applies it again and pushes it.
 * Without a button service nothing is wired, Initialize fails and Stop does nothing.
 */
#include "button/function_switcher.h"

#include <string>

#include "button/button_log.h"
#include "button/button_service.h"
#include "button/function_application.h"
#include "button/function_cursor.h"
#include "button/function_magnifier.h"
#include "button/function_settings.h"
#include "common/http_message.h"
#include "vorn/config/configuration.h"

FunctionSwitcher::FunctionSwitcher(std::shared_ptr<libs::button::ButtonService> buttons,
                                   app::button::ServerLookup server,
                                   std::shared_ptr<Vorn::Configuration> settings)
    : buttons_(std::move(buttons)), server_(std::move(server)), settings_(std::move(settings)) {
    if (!buttons_) {
        return;
    }
    // The magnifier and the cursor share the state and switch handlers, so a client can tell them
    // apart by the index alone. Each function is locked just long enough to receive its callbacks,
    // and one that does not exist is skipped.
    auto toast = [this](std::string_view message) { PushToastMessage(message); };
    auto state = [this](int index, bool on) { PushFunctionKeyState(index, on); };
    auto switched = [this](int index) { PushFunctionKeySwitch(index); };
    if (auto magnifier = buttons_->GetMagnifier().lock()) {
        magnifier->openNoticeCallback = [this] { PushOpenNotice(); };
        magnifier->stateChangedCallback = state;
        magnifier->functionSwitchedCallback = switched;
        magnifier->toastCallback = toast;
    }
    if (auto application = buttons_->GetApplication().lock()) {
        application->toastCallback = toast;
    }
    if (auto cursor = buttons_->GetCursor().lock()) {
        cursor->cursorShownCallback = [this](bool show) { PushCursor(show); };
        cursor->stateChangedCallback = state;
        cursor->functionSwitchedCallback = switched;
    }
}

bool FunctionSwitcher::Initialize(Vorn::Configuration&) {
    if (!buttons_) {
        return false;
    }
    // The service is initialized before the routes are registered, so no request can reach it
    // through them too early.
    buttons_->Initialize();
    RegisterHttpHandlers();
    return true;
}

void FunctionSwitcher::Stop() {
    if (buttons_) {
        buttons_->Close();
    }
}

// The handlers hold this, so the switcher has to live as long as the server may call them.
void FunctionSwitcher::RegisterHttpHandlers() {
    app::button::RegisterOpenCallback(server_, [this] { OnWebsocketOpen(); });
    app::button::RegisterPostRoute(
        server_, "/api/v1/switchFunction",
        [this](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
            OnSwitchFunction(request, response);
        });
    app::button::RegisterPostRoute(
        server_, "/api/v1/setFunctionKey",
        [this](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
            OnSetFunctionKey(request, response);
        });
}

// A store given to the constructor wins. Otherwise the data folder's store is asked for at each
// call and may be null, which both callers check.
std::shared_ptr<Vorn::Configuration> FunctionSwitcher::Settings() const {
    return settings_ ? settings_ : libs::button::DataFolderSettings();
}

void FunctionSwitcher::SetFunctionKeyEnabled(bool enabled) {
    if (auto magnifier = buttons_->GetMagnifier().lock()) {
        magnifier->entryEnabled = enabled;
    }
    if (auto cursor = buttons_->GetCursor().lock()) {
        cursor->entryEnabled = enabled;
    }
    // The flags are cleared before the switch, so both functions already see the key as off when
    // the selection returns to the laser cursor.
    if (!enabled) {
        buttons_->SwitchFunction(libs::button::ButtonService::kLaserCursor);
    }
}

void FunctionSwitcher::PushFunctionKeyEntry() {
    // False also stands for a missing store, a missing key and a value that is not a boolean.
    // Since the stored value is applied at each connection, a state that could not be saved lasts
    // only until the next client connects.
    bool enabled = false;
    if (auto settings = Settings()) {
        try {
            enabled = settings->GetBool(kEntryKey, false);
        } catch (const std::exception& error) {
            BUTTON_LOG(2) << kEntryKey << " is not a boolean: " << error.what();
        }
    }
    SetFunctionKeyEnabled(enabled);
    app::button::PushToClients(server_, "/functionKey/entry", {{"enable", enabled}});
}

void FunctionSwitcher::PushCursor(bool show) {
    app::button::PushToClients(server_, "/cursor", {{"show", show}});
}

void FunctionSwitcher::PushOpenNotice() {
    app::button::PushToClients(server_, "/functionKey/openNotice", nullptr);
}

void FunctionSwitcher::PushFunctionKeySwitch(int index) {
    app::button::PushToClients(server_, "/functionKey/switch", {{"index", index}});
}

void FunctionSwitcher::PushFunctionKeyState(int index, bool on) {
    app::button::PushToClients(server_, "/functionKey/state", {{"index", index}, {"state", on}});
}

void FunctionSwitcher::PushToastMessage(std::string_view message) {
    app::button::PushToast(server_, message);
}

void FunctionSwitcher::OnSetFunctionKey(const Vorn::Http::HttpRequest& request,
                                        Vorn::Http::HttpResponse& response) {
    app::common::HttpRequestData data;
    data.Parse(request);
    app::common::HttpResponseData reply;
    reply.SetCode("000000", data);
    // A body that is not an object is refused, while an object without "enable" changes nothing
    // and keeps the success code.
    if (!data.body.is_object()) {
        reply.code = "00000001";
        reply.message = app::button::kIllegalParam;
    } else if (data.body.contains("enable")) {
        const bool enabled = data.body.at("enable").get<bool>();  // another type throws
        SetFunctionKeyEnabled(enabled);
        // The state is already in force here, so a failed save is logged and does not change the
        // reply.
        if (auto settings = Settings()) {
            try {
                settings->SetBool(kEntryKey, enabled);
            } catch (const std::exception& error) {
                BUTTON_LOG(2) << kEntryKey << " could not be saved: " << error.what();
            }
        }
    }
    app::common::WriteHttpResponse(reply, response);
}

void FunctionSwitcher::OnSwitchFunction(const Vorn::Http::HttpRequest& request,
                                        Vorn::Http::HttpResponse& response) {
    app::common::HttpRequestData data;
    data.Parse(request);
    app::common::HttpResponseData reply;
    reply.SetCode("000000", data);
    if (!data.body.is_object()) {
        reply.code = "00000002";
        reply.message = app::button::kIllegalParam;
    } else {
        const auto found = data.body.find("function");
        if (found != data.body.end() && found->is_number_integer()) {
            // The range is tested on the full-width number, before it is narrowed to int:
            // 4294967296 would narrow to 0 and select a function, but here it fails the test
            // against 1.
            const bool known = found->is_number_unsigned()
                                   ? found->get<unsigned long long>() <= 1
                                   : found->get<long long>() >= 0 && found->get<long long>() <= 1;
            // The range test comes first, so SwitchFunction is given just 0 or 1. If it refuses,
            // the client gets the same reply as for a number out of range.
            if (known && buttons_->SwitchFunction(found->get<int>())) {
                reply.data = {{"function", buttons_->GetFunctionIndex()}};
            } else {
                reply.code = "00000003";
                reply.message = app::button::kIllegalParam;
            }
        }
    }
    app::common::WriteHttpResponse(reply, response);
}
