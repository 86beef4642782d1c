/*
 * Adds a fontconfig file to the process's current configuration, either directly or through a
 * background thread.
 */
#include "view/font_alias.h"

#include <fontconfig/fontconfig.h>

#include "vorn/application/log_hook.h"

bool LoadFontAliases(const std::string& path) {
    FcConfig* config = FcConfigGetCurrent();
    // The last argument makes a missing file an error instead of being passed over silently.
    if (config == nullptr ||
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) !=
            FcTrue) {
        VORN_HOOK_LOG("LoadFontAliases", Vorn::LogFailure)
            << "font aliases not loaded from " << path;
        return false;
    }
    return true;
}

// The path is captured by copy, since the caller's string may be gone while the thread still runs.
FontAliasPreload::FontAliasPreload(const std::string& path)
    : loading_("FontConfigLoad", [path] { return LoadFontAliases(path); }) {}
