#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

void ReleaseThreadConnection() {}

}  // namespace Desktop
}  // namespace Vorn
