/*
 * Copies the data bytes of a DFU reply into the object and keeps its length byte beside them.
 */
#include "libs/common/dfu/dfu_response.h"

#include "libs/common/parser/parse_input.h"

namespace libs {
namespace common {
namespace dfu {

std::shared_ptr<DFUResponse> DFUResponse::Create() {
    return std::shared_ptr<DFUResponse>(new DFUResponse());
}

std::shared_ptr<object::Object> DFUResponse::Parse(const std::uint8_t* input, std::size_t length) {
    parser::ParseInput in(input, length);
    // A reply whose length does not fit the input, or that announces no data, leaves the object
    // unchanged.
    if (!in.LengthFits() || in.LengthByte() == 0) {
        return nullptr;
    }
    bytes_.assign(in.DataPointer(0), in.DataPointer(0) + in.DataAvailable());
    responseLength_ = in.LengthByte();
    return shared_from_this();
}

}  // namespace dfu
}  // namespace common
}  // namespace libs
