/*
 * Asks the speech service over HTTPS for a request id and turns the answer into a 32-bit number.
 * FetchRequestId makes the call, ParseRequestId walks from the body to the field, and
 * RequestIdFromJson converts the value found there. Failures come back as an empty optional, so
 * the caller has one case to handle.
 */
#include "request_id.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "libs/common/json_text/json_nesting.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace libs {
namespace voice {
namespace speech {
namespace {

constexpr const char* kPath = "/tavik-orv-speech-server/voice/v1/requestId";
constexpr long kConnectTimeoutMs = 1000;

bool InRange(double value) {
    // Both bounds lie one outside the 32-bit range, are exact in a double and are themselves
    // excluded. NaN and the infinities fail the comparison too.
    return value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
           value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

}  // namespace

std::optional<std::int32_t> ParseRequestId(const std::string& body) {
    std::string problem;
    const nlohmann::json json = common::json_text::ParseOutsideJson(body, problem);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto data = json.find("data");
    // The type is checked before the next lookup, because `data` may just as well be null or text.
    if (data == json.end() || !data->is_object()) {
        return std::nullopt;
    }
    const auto value = data->find("requestId");
    if (value == data->end()) {
        return std::nullopt;
    }
    return RequestIdFromJson(*value);
}

std::optional<std::int32_t> RequestIdFromJson(const nlohmann::json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    // Tested before is_number_integer, which is also true for unsigned values: read as signed,
    // 18446744073709551615 would turn into -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_integer()) {
        // From parsed text only negative numbers get here, since the JSON library stores the
        // others as unsigned.
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_float()) {
        // The fraction goes before the range check, so 2147483647.9 becomes 2147483647 and is
        // accepted, while 2147483648.0 is refused. Casting a double outside the range would be
        // undefined.
        const double number = std::trunc(value.get<double>());
        if (!InRange(number)) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

std::optional<std::int32_t> FetchRequestId(const std::string& host) {
    try {
        Quenby::CHttpRequestParam request(std::string("https://") + host + kPath +
                                          "?deviceId=&schoolCode=");
        request.SetConnectTimeout(kConnectTimeoutMs);
        Quenby::CHttpResponseParam response;
        if (!Quenby::HttpGet(request, response) || response.GetResponseCode() != 200) {
            VORN_HOOK_LOG("libs::voice::speech::FetchRequestId", Vorn::LogFailure)
                << "no request id from " << host << " (status " << response.GetResponseCode()
                << ")";
            return std::nullopt;
        }
        const auto id = ParseRequestId(response.GetBody());
        if (!id) {
            VORN_HOOK_LOG("libs::voice::speech::FetchRequestId", Vorn::LogFailure)
                << "the request id answer holds no usable requestId";
        }
        return id;
    } catch (const std::exception& error) {
        // Let through, the exception would reach WorkerLoop and end the speech worker; caught
        // here, it costs one utterance.
        VORN_HOOK_LOG("libs::voice::speech::FetchRequestId", Vorn::LogError) << error.what();
        return std::nullopt;
    }
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
