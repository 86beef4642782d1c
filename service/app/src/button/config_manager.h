#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The QX1 pen's button choices, kept in button_config.json.
struct PressConfig {
    std::vector<std::string> options;  // offered function names, UTF-8, in display order
    int selectedIndex = 0;             // into options
    std::string appPath;               // what "打开应用" opens; empty when none was chosen

    // The chosen option's name; empty when selectedIndex is outside options.
    std::string SelectedOption() const;
};

// Reads and writes the short and long press records of button_config.json. A file that is
// missing is created with the default choices; a file that cannot be used (not JSON, members of
// the wrong type or missing, larger than kMaxFileSize, a symbolic link or not a plain file) is
// logged and moved aside under a new name, and the defaults take its place, so that a damaged
// file never stops the service. Saves replace the file in one step. Not thread-safe: the owner
// serialises its calls.
class ConfigManager {
public:
    static constexpr std::size_t kMaxFileSize = 64 * 1024;

    enum class LoadResult { Loaded, Missing, Damaged };

    // Loads the file, writing the defaults first when there is none or it is damaged. Removes
    // the temporary file of a save that was cut short.
    explicit ConfigManager(std::string path);
    // Writes the last state, as SaveConfig does.
    ~ConfigManager();
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    LoadResult LoadConfig();
    // Writes the default document; false when it could not be written.
    bool CreateDefaultConfig();
    nlohmann::json ToJson() const;
    // Writes ToJson to a temporary file beside the file and renames it over the file. False (and
    // logged) when that failed; the file then keeps its earlier content.
    bool SaveConfig();

    const std::string& Path() const { return configPath; }
    // Where the last damaged file was moved to; empty when none was.
    const std::string& SetAsidePath() const { return setAsidePath_; }

    std::string configPath;
    PressConfig shortPress;
    PressConfig longPress;

private:
    void SetAside();

    std::string setAsidePath_;
};
