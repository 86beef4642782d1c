#pragma once

#include "vorn/application/log_hook.h"

namespace Vorn {
namespace Component {

// What the logger subsystem offers besides being a subsystem: the logging library's record entry
// point, which the application keeps as the process-wide log hook.
class Logger {
public:
    virtual ~Logger();
    virtual LogHook QlogHappened() = 0;
};

}  // namespace Component
}  // namespace Vorn
