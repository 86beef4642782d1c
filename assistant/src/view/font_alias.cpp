#include "view/font_alias.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>

#include "vorn/application/log_hook.h"

bool LoadFontAliases(const std::string& path) {
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr ||
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) !=
            FcTrue) {
        VORN_HOOK_LOG("LoadFontAliases", Vorn::LogFailure)
            << "font aliases not loaded from " << path;
        return false;
    }
    return true;
}

FontAliasPreload::FontAliasPreload(const std::string& path)
    : loading_(std::async(std::launch::async, [path] {
          pthread_setname_np(pthread_self(), "FontConfigLoad");
          return LoadFontAliases(path);
      })) {}

FontAliasPreload::~FontAliasPreload() {
    if (loading_.valid()) {
        loading_.wait();
    }
}

bool FontAliasPreload::Wait() {
    if (!loaded_) {
        loaded_ = loading_.get();
    }
    return *loaded_;
}
