#pragma once

#include <memory>

#include "button/function_base.h"

namespace libs {
namespace button {

// Turns the pen's global hot keys into actions for a list of functions.
class HotKeyReceiver {
public:
    virtual ~HotKeyReceiver() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void AddFunction(std::shared_ptr<FunctionBase> function) = 0;
    virtual void RemoveFunction(std::shared_ptr<FunctionBase> function) = 0;
};

}  // namespace button
}  // namespace libs
