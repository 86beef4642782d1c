#include "libs/common/parser/parser.h"

namespace libs {
namespace common {
namespace parser {

Parser::~Parser() = default;

}  // namespace parser
}  // namespace common
}  // namespace libs
