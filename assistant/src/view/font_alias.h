#pragma once

#include <future>
#include <optional>
#include <string>

// Adds the font aliases of the fontconfig file (the screens' font names mapped to the installed
// fonts) to the process's font configuration. Call before the Qt application is made. False, with
// the reason logged, when the file cannot be loaded.
bool LoadFontAliases(const std::string& path);

// LoadFontAliases on a thread of its own, started while the framework still starts: fontconfig's
// first use reads its whole configuration and every font cache, which the first window would
// otherwise wait for. Nothing else may use fontconfig until Wait has returned.
class FontAliasPreload {
public:
    explicit FontAliasPreload(const std::string& path);
    // Waits for the thread, so that it never outlives the program's font configuration.
    ~FontAliasPreload();
    FontAliasPreload(const FontAliasPreload&) = delete;
    FontAliasPreload& operator=(const FontAliasPreload&) = delete;

    // Waits until the aliases are loaded; what LoadFontAliases answered.
    bool Wait();

private:
    std::future<bool> loading_;
    std::optional<bool> loaded_;
};
