#pragma once

#include <string>

// Adds the font aliases of the fontconfig file (the screens' font names mapped to the installed
// fonts) to the process's font configuration. Call before the Qt application is made. False, with
// the reason logged, when the file cannot be loaded.
bool LoadFontAliases(const std::string& path);
