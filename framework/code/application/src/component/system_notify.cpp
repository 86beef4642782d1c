#include "vorn/component/system_notify.h"

namespace Vorn {
SystemNotify::~SystemNotify() = default;

namespace Component {
SystemNotify::~SystemNotify() = default;
}  // namespace Component
}  // namespace Vorn
