/*
 * Builds the collaborators a ButtonService needs, wired to each other but to nothing on the
 * machine. Tests derive a fixture from it or create one locally, and may replace an entry of
 * `parts` before handing it to a service. The functions that keep settings share one in-memory
 * store, so a test can set a value first or read it back afterwards.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "button/button_service.h"
#include "button/fake_notify.h"
#include "button/function_annotation.h"
#include "button/function_application.h"
#include "button/function_cursor.h"
#include "button/function_magnifier.h"
#include "button/function_ppt.h"
#include "button/hot_key_receiver_win.h"
#include "button/no_desktop.h"
#include "button/plugin_manager.h"
#include "button/session_programs.h"
#include "button/system_mouse_cursor_theme.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/process/session_user.h"

// A button service on in-memory settings, with no desktop, nobody logged on (unless the programs
// are given a user), no plug-ins and a fake notification component; every toast the functions
// raise is collected.
struct ButtonServiceParts {
    // Cursor names live only in this map; asking for a role that was never set gives an empty
    // string.
    struct NullStore : system_mouse_cursor::CursorStore {
        std::string Get(const std::string& role) override { return values[role]; }
        void Set(const std::string& role, const std::string& value) override {
            values[role] = value;
        }
        std::map<std::string, std::string> values;
    };

    explicit ButtonServiceParts(libs::button::SessionPrograms::UserLookup user =
                                    [] { return std::optional<Vorn::Processes::SessionUser>(); })
        : ButtonServiceParts(std::make_shared<libs::button::SessionPrograms>(std::move(user))) {}
    // The annotation, magnifier and application functions share these programs, so one user lookup
    // decides for all three.
    explicit ButtonServiceParts(std::shared_ptr<libs::button::SessionPrograms> programs) {
        parts.annotation = std::make_shared<libs::button::FunctionAnnotation>(settings, programs);
        parts.cursor = std::make_shared<libs::button::FunctionCursor>(
            settings, std::make_shared<system_mouse_cursor::SystemMouseCursorTheme>(
                          "/nonexistent", std::make_unique<NullStore>()));
        parts.magnifier = std::make_shared<libs::button::FunctionMagnifier>(settings, programs);
        parts.application = std::make_shared<libs::button::FunctionApplication>(programs);
        parts.ppt = std::make_shared<libs::button::FunctionPPT>();
        parts.plugins = std::make_shared<libs::button::plugin_manager::PluginManager>(
            [] { return std::string("/nonexistent"); });
        // This callback and the toast callbacks below capture `this`, so the object has to stay
        // where it was built for as long as they may be called.
        parts.hotKeys = std::make_shared<libs::button::HotKeyReceiverWin>(
            [this] { return static_cast<Vorn::SystemNotify*>(notify.get()); });
        // The casts give the list a single element type. The text arrives as a view and is copied
        // into `toasts`, so it can be read after the call.
        for (auto* function : {static_cast<libs::button::FunctionBase*>(parts.annotation.get()),
                               static_cast<libs::button::FunctionBase*>(parts.application.get())}) {
            function->toastCallback = [this](std::string_view text) { toasts.emplace_back(text); };
        }
    }
    // Declared first, so it is in place before the other members are built and goes after them.
    const NoDesktop noDesktop;
    std::shared_ptr<Vorn::MemoryConfiguration> settings =
        std::make_shared<Vorn::MemoryConfiguration>();
    std::shared_ptr<FakeNotify> notify = std::make_shared<FakeNotify>();
    libs::button::ButtonService::Parts parts;
    std::vector<std::string> toasts;
};
