/*
 * Finds the settings store of the button functions and reads and writes integers in it. The store
 * may be null: reads then give the default, and writes are logged as not saved. Standard
 * exceptions from reading or saving a value are caught and logged here, so a function keeps
 * working with the value it holds in memory.
 */
#include "button/function_settings.h"

#include <exception>

#include "button/button_log.h"
#include "vorn/application/global_application.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"

namespace libs {
namespace button {

std::shared_ptr<Vorn::Configuration> DataFolderSettings() {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    if (!application || !application->GetConfiguration()) {
        BUTTON_LOG(2) << "no application configuration; button settings are not kept";
        return nullptr;
    }
    auto settings = application->GetConfiguration()->Find("application.datapath.ini");
    if (!settings) {
        BUTTON_LOG(2) << "no layer \"application.datapath.ini\"; button settings are not kept";
    }
    return settings;
}

int ReadSetting(const std::shared_ptr<Vorn::Configuration>& settings, const std::string& key,
                int defaultValue) {
    if (!settings) {
        return defaultValue;
    }
    try {
        // A stored value that makes GetInt throw is treated like a missing one.
        return settings->GetInt(key, defaultValue);
    } catch (const std::exception& error) {
        BUTTON_LOG(2) << "cannot read " << key << " (" << error.what() << "); using "
                      << defaultValue;
        return defaultValue;
    }
}

void WriteSettings(const std::shared_ptr<Vorn::Configuration>& settings,
                   const std::vector<std::pair<std::string, int>>& values) {
    if (values.empty()) {
        return;
    }
    // The cast also gives null for a null store; each value then goes through WriteSetting, which
    // logs it as not saved.
    auto store = std::dynamic_pointer_cast<Vorn::MemoryConfiguration>(settings);
    if (!store) {
        // The warning is for two or more values, since a single one cannot be saved in part.
        if (settings && values.size() > 1) {
            BUTTON_LOG(2) << "the settings store takes no " << values.size()
                          << " values in one write: they are saved one by one, and a process "
                             "that ends between the saves keeps part of them";
        }
        for (const auto& [key, value] : values) {
            WriteSetting(settings, key, value);
        }
        return;
    }
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [key, value] : values) {
        texts.emplace_back(key, std::to_string(value));
    }
    try {
        // All values go in one call, which is what lets SetBrush change colour and thickness
        // together.
        store->SetRaws(texts);
    } catch (const std::exception& error) {
        BUTTON_LOG(3) << "failed to save " << texts.size() << " settings: " << error.what();
    }
}

void WriteSetting(const std::shared_ptr<Vorn::Configuration>& settings, const std::string& key,
                  int value) {
    if (!settings) {
        BUTTON_LOG(2) << "no settings store; " << key << " = " << value << " is not saved";
        return;
    }
    try {
        settings->SetInt(key, value);
    } catch (const std::exception& error) {
        BUTTON_LOG(3) << "failed to save " << key << " = " << value << ": " << error.what();
    }
}

}  // namespace button
}  // namespace libs
