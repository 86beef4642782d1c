#include "button/config_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "button/button_log.h"
#include "libs/common/json_text/json_nesting.h"
#include "vorn/process/plain_file.h"

namespace {

using Vorn::Processes::PlainFileRead;
using Vorn::Processes::ReadPlainFile;

constexpr const char* kShortPress = "shortPress";
constexpr const char* kLongPress = "longPress";

std::string Dump(const nlohmann::json& document) {
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A number as an index: integers, floating values truncated toward zero, booleans as 0 or 1.
int ReadIndex(const nlohmann::json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!(number > -2147483649.0 && number < 2147483648.0)) {
            throw std::out_of_range("selectedIndex out of range");
        }
        return static_cast<int>(number);
    }
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > 2147483647u) {
        throw std::out_of_range("selectedIndex out of range");
    }
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        if (number < -2147483648LL || number > 2147483647LL) {
            throw std::out_of_range("selectedIndex out of range");
        }
        return static_cast<int>(number);
    }
    throw std::invalid_argument("selectedIndex is not a number");
}

// Reads one press strictly: every member present and of its type, or an exception.
PressConfig ReadPress(const nlohmann::json& press) {
    PressConfig result;
    const nlohmann::json& options = press.at("options");
    if (!options.is_array()) {
        throw std::invalid_argument("options is not an array");
    }
    for (const auto& option : options) {
        result.options.push_back(option.get<std::string>());
    }
    result.selectedIndex = ReadIndex(press.at("selectedIndex"));
    result.appPath = press.at("appPath").get<std::string>();
    return result;
}

nlohmann::json WritePress(const PressConfig& press) {
    return {{"options", press.options},
            {"selectedIndex", press.selectedIndex},
            {"appPath", press.appPath}};
}

nlohmann::json DefaultDocument() {
    PressConfig longPress{{"启动/退出批注", "打开应用"}, 0, ""};
    PressConfig shortPress{{"播放/退出PPT", "打开应用"}, 0, ""};
    return {{kLongPress, WritePress(longPress)}, {kShortPress, WritePress(shortPress)}};
}

// The file a save writes before it takes the configuration's name.
std::string TemporaryOf(const std::string& path) {
    return path + ".tmp";
}

// Whether a replacement waits for its bytes to reach the disk before it takes the file's name.
enum class Sync { Durable, Unsynced };

// Writes text to a new file beside path and renames it over path (a link at path is replaced,
// never followed).
bool ReplaceFile(const std::string& path, const std::string& text, Sync sync) {
    const std::string temporary = TemporaryOf(path);
    std::remove(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    const bool complete = written == text.size() && (sync == Sync::Unsynced || fsync(fd) == 0);
    if (close(fd) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string PressConfig::SelectedOption() const {
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= options.size()) {
        return std::string();
    }
    return options[static_cast<std::size_t>(selectedIndex)];
}

ConfigManager::ConfigManager(std::string path) : configPath(std::move(path)) {
    // A save cut short (the service killed while it wrote) leaves its temporary file behind.
    unlink(TemporaryOf(configPath).c_str());
    const LoadResult result = LoadConfig();
    if (result == LoadResult::Loaded) {
        return;
    }
    if (result == LoadResult::Damaged) {
        SetAside();
    }
    if (CreateDefaultConfig()) {
        LoadConfig();
    } else {
        // Nothing could be written: work on the defaults in memory.
        const nlohmann::json defaults = DefaultDocument();
        shortPress = ReadPress(defaults.at(kShortPress));
        longPress = ReadPress(defaults.at(kLongPress));
    }
}

ConfigManager::~ConfigManager() {
    SaveConfig();
}

ConfigManager::LoadResult ConfigManager::LoadConfig() {
    std::string text;
    const PlainFileRead outcome = ReadPlainFile(configPath, kMaxFileSize, text);
    if (outcome == PlainFileRead::Missing) {
        return LoadResult::Missing;
    }
    if (outcome == PlainFileRead::Unusable) {
        BUTTON_LOG(2) << "LoadConfig: " << configPath << " is not a plain file of at most "
                      << kMaxFileSize << " bytes";
        return LoadResult::Damaged;
    }
    try {
        std::string problem;
        const nlohmann::json document = libs::common::json_text::ParseOutsideJson(text, problem);
        if (document.is_discarded()) {
            throw std::invalid_argument(problem);
        }
        PressConfig shortRead = ReadPress(document.at(kShortPress));
        PressConfig longRead = ReadPress(document.at(kLongPress));
        shortPress = std::move(shortRead);
        longPress = std::move(longRead);
        BUTTON_LOG(1) << "LoadConfig: " << Dump(document);
        return LoadResult::Loaded;
    } catch (const std::exception& error) {
        BUTTON_LOG(2) << "LoadConfig: " << configPath << " cannot be used: " << error.what();
        return LoadResult::Damaged;
    }
}

void ConfigManager::SetAside() {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::string aside = configPath + ".damaged-" + std::to_string(stamp);
    if (std::rename(configPath.c_str(), aside.c_str()) == 0) {
        setAsidePath_ = aside;
        BUTTON_LOG(2) << "the unusable button configuration was kept as " << aside
                      << "; the defaults take its place";
    } else {
        BUTTON_LOG(3) << "the unusable button configuration " << configPath
                      << " could not be moved aside";
    }
}

bool ConfigManager::CreateDefaultConfig() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(configPath).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    // Without a sync, so that a first start does not wait for the disk: the defaults can always
    // be written again, and a machine that goes down before they reach the disk leaves no file
    // or one the next start takes as damaged and replaces with the defaults; no choice is lost.
    if (error || !ReplaceFile(configPath, Dump(DefaultDocument()), Sync::Unsynced)) {
        BUTTON_LOG(3) << "Failed to open configuration file for writing.";
        return false;
    }
    return true;
}

nlohmann::json ConfigManager::ToJson() const {
    return {{kShortPress, WritePress(shortPress)}, {kLongPress, WritePress(longPress)}};
}

bool ConfigManager::SaveConfig() {
    if (ReplaceFile(configPath, Dump(ToJson()), Sync::Durable)) {
        return true;
    }
    BUTTON_LOG(3) << "the button configuration could not be saved to " << configPath;
    return false;
}
