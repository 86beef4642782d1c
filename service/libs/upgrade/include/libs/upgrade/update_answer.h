#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace libs::upgrade {

// The texts of an update server answer that announces an update.
struct UpdateTexts {
    std::string targetVersionCode;
    std::string downloadUrl;
    std::string fileMd5;
    std::string name;  // only the program check's answers carry it; empty when absent
};

// Reads the texts from the top level of an answer that announces an update. Nothing when
// `targetVersionCode`, `downloadUrl` or `fileMd5` is missing or not a text, `fileMd5` is not 32
// hexadecimal digits, or `name` is there but not a text: such an answer cannot be acted on, and a
// digest that is no digest would also end up in a file name.
std::optional<UpdateTexts> ReadUpdateTexts(const nlohmann::json& answer);

// A server's text cut to a length that suits a log line, control characters shown as "?".
std::string ForLog(const std::string& text);

// The compact text of a JSON value for a log line; invalid UTF-8 is replaced.
std::string DumpForLog(const nlohmann::json& value);

}  // namespace libs::upgrade
