#pragma once

#include <functional>
#include <string_view>

#include "button/hot_key.h"

namespace libs {
namespace button {

// A pen-button function: something that can be switched on and off and that reacts to numbered
// actions. Functions are held by shared pointers.
class FunctionBase {
public:
    FunctionBase() = default;
    FunctionBase(const FunctionBase&) = delete;
    FunctionBase& operator=(const FunctionBase&) = delete;
    virtual ~FunctionBase() = default;

    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual bool IsActive() = 0;
    // Reacts to an action; actions the function does not know are ignored.
    virtual void OnKeyReceived(HotKeyAction action) = 0;

    // Raised with a user-visible failure (UTF-8); the owning subsystem pushes it as a toast.
    std::function<void(std::string_view)> toastCallback;

protected:
    // Set by Activate and cleared by Deactivate in the functions that keep it.
    bool active_ = false;
};

}  // namespace button
}  // namespace libs
