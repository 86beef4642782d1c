#pragma once

#include <string>

#include "vorn/thread/background_result.h"

// Adds the font aliases of the fontconfig file (the screens' font names mapped to the installed
// fonts) to the process's font configuration. Call before the Qt application is made. False, with
// the reason logged, when the file cannot be loaded.
bool LoadFontAliases(const std::string& path);

// LoadFontAliases on a thread of its own, started while the framework still starts: fontconfig's
// first use reads its whole configuration and every font cache, which the first window would
// otherwise wait for. Nothing else may use fontconfig until Wait has returned.
class FontAliasPreload {
public:
    // Starts the thread; it is waited for on destruction, so that it never outlives the
    // program's font configuration.
    explicit FontAliasPreload(const std::string& path);

    // Waits until the aliases are loaded; what LoadFontAliases answered.
    bool Wait() { return loading_.Take(); }

private:
    Vorn::BackgroundResult<bool> loading_;
};
