#include "libs/common/pen/pen_query.h"

namespace libs {
namespace common {
namespace pen {

PenQuery::~PenQuery() = default;

}  // namespace pen

namespace sender {

Sender::~Sender() = default;

}  // namespace sender
}  // namespace common
}  // namespace libs
