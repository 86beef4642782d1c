/*
 * Lets the user-interface program set and follow the annotation brush. A POST is parsed, its two
 * indexes are checked, the annotation function stores them and the reply carries what the function
 * then reports. The other way round, the function's callbacks and each newly opened websocket lead
 * to pushes to the clients. The function is reached through a weak pointer that is locked for each
 * use.
 */
#include "button/annotation.h"

#include <optional>
#include <string>

#include "button/button_service.h"
#include "button/function_annotation.h"
#include "common/http_message.h"

namespace {

// The member's value when it is an integer; nothing for a missing member or another type.
std::optional<long long> IntegerMember(const nlohmann::json& body, const char* name) {
    const auto found = body.find(name);
    if (found == body.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    // Values above 2147483647 are capped there, so 18446744073709551615 stays a large positive
    // number instead of turning into -1, and InRange refuses it as too high for any int count.
    if (found->is_number_unsigned()) {
        const auto value = found->get<unsigned long long>();
        return value > 0x7fffffffULL ? 0x7fffffffLL : static_cast<long long>(value);
    }
    return found->get<long long>();
}

// A missing value passes, so a request may change the colour or the thickness alone.
bool InRange(const std::optional<long long>& value, int count) {
    return !value || (*value >= 0 && *value < count);
}

}  // namespace

Annotation::Annotation(std::shared_ptr<libs::button::ButtonService> buttons,
                       app::button::ServerLookup server)
    : buttons_(std::move(buttons)), server_(std::move(server)) {
    if (!buttons_) {
        return;
    }
    if (auto annotation = buttons_->GetAnnotation().lock()) {
        annotation->brushChangedCallback = [this] { PushBrush(); };
        annotation->toastCallback = [this](std::string_view message) { PushToastMessage(message); };
    }
}

bool Annotation::Initialize(Vorn::Configuration&) {
    if (!buttons_) {
        return false;
    }
    // ButtonService::Initialize returns at once when it has already run, so it does not matter
    // whether another holder of the shared service called it first.
    buttons_->Initialize();
    RegisterHttpHandlers();
    return true;
}

void Annotation::RegisterHttpHandlers() {
    app::button::RegisterOpenCallback(server_, [this] { OnWebsocketOpen(); });
    app::button::RegisterPostRoute(
        server_, "/api/v1/setBrush",
        [this](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
            OnSetBrush(request, response);
        });
}

void Annotation::PushBrush() {
    // The brush is read at the moment of the push and goes to all connections, even when a single
    // new client caused it.
    auto annotation = buttons_ ? buttons_->GetAnnotation().lock() : nullptr;
    if (!annotation) {
        return;
    }
    app::button::PushToClients(
        server_, "/brush",
        {{"color", annotation->GetColor()}, {"thickness", annotation->GetThickness()}});
}

void Annotation::PushToastMessage(std::string_view message) {
    app::button::PushToast(server_, message);
}

void Annotation::OnSetBrush(const Vorn::Http::HttpRequest& request,
                            Vorn::Http::HttpResponse& response) {
    app::common::HttpRequestData data;
    data.Parse(request);
    app::common::HttpResponseData reply;
    reply.SetCode("000000", data);
    // The null check on buttons_ is made by Initialize, which registers this route only after it.
    auto annotation = buttons_->GetAnnotation().lock();
    if (!data.body.is_object() || !annotation) {
        reply.code = "00000001";
        reply.message = app::button::kIllegalParam;
    } else {
        const auto color = IntegerMember(data.body, "color");
        const auto thickness = IntegerMember(data.body, "thickness");
        using libs::button::FunctionAnnotation;
        if (!InRange(color, FunctionAnnotation::kColorCount) ||
            !InRange(thickness, FunctionAnnotation::kThicknessCount)) {
            // An index the plug-in has no brush for is refused whole, so nothing is stored.
            reply.code = "00000002";
            reply.message = app::button::kIllegalParam;
        } else {
            // Narrowing to int loses nothing, because InRange has already held each present value
            // below an int count.
            const auto asInt = [](const std::optional<long long>& value) {
                return value ? std::make_optional(static_cast<int>(*value)) : std::nullopt;
            };
            annotation->SetBrush(asInt(color), asInt(thickness));
            // Read back from the function, so a request that names only the colour still learns
            // the current thickness.
            reply.data = {{"currentColor", annotation->GetColor()},
                          {"currentThickness", annotation->GetThickness()}};
        }
    }
    app::common::WriteHttpResponse(reply, response);
}
