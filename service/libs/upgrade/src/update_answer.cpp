/*
 * Checks an update answer field by field before copying any text out of it, and makes server text
 * fit for the log. JSON values are serialised first and then shortened by the same ForLog.
 */
#include "libs/upgrade/update_answer.h"

#include "vorn/http_client/http_download.h"

#include <algorithm>
#include <cctype>

namespace libs::upgrade {
namespace {

constexpr std::size_t kLogTextLimit = 1024;

}  // namespace

std::optional<UpdateTexts> ReadUpdateTexts(const nlohmann::json& answer) {
    if (!answer.is_object())
        return std::nullopt;
    const auto text = [&answer](const char* key) -> const nlohmann::json* {
        const auto found = answer.find(key);
        return found != answer.end() && found->is_string() ? &*found : nullptr;
    };
    const auto* target = text("targetVersionCode");
    const auto* url = text("downloadUrl");
    const auto* md5 = text("fileMd5");
    if (target == nullptr || url == nullptr || md5 == nullptr ||
        !Quenby::IsMd5Text(md5->get<std::string>()))
        return std::nullopt;
    UpdateTexts texts{target->get<std::string>(), url->get<std::string>(), md5->get<std::string>(),
                      ""};
    // A missing name is accepted and stays empty, but one of another type, such as the number 5,
    // rejects the whole answer.
    if (answer.contains("name")) {
        const auto* name = text("name");
        if (name == nullptr)
            return std::nullopt;
        texts.name = name->get<std::string>();
    }
    return texts;
}

std::string ForLog(const std::string& text) {
    std::string shown = text.substr(0, kLogTextLimit);
    for (auto& c : shown) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';  // keeps the record on one line
    }
    if (text.size() > kLogTextLimit)
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

std::string DumpForLog(const nlohmann::json& value) {
    // By default dump throws on invalid UTF-8, so a bad answer could not even be logged.
    return ForLog(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace libs::upgrade
