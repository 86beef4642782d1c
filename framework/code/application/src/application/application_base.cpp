/*
 * Defines the defaulted destructors of ApplicationBase and Apm outside their classes.
 */
#include "vorn/application/application_base.h"

#include "vorn/component/apm.h"

namespace Vorn {

ApplicationBase::~ApplicationBase() = default;

namespace Component {
Apm::~Apm() = default;
}  // namespace Component

}  // namespace Vorn
