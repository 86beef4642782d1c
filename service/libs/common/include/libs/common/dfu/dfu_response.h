#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/common/object/object.h"
#include "libs/common/parser/parser.h"

namespace libs {
namespace common {
namespace dfu {

// A DFU control-point response from the pen (command 0x22, sub-command 0x01), kept as raw bytes.
class DFUResponse : public object::Object,
                    public parser::Parser,
                    public std::enable_shared_from_this<DFUResponse> {
public:
    static std::shared_ptr<DFUResponse> Create();

    // Rejects a length byte of 0 and a length byte that claims more data than the input holds;
    // otherwise keeps everything after the length and 0x00 bytes.
    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;

    // Everything after the length and 0x00 bytes, padding included.
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Length() const { return bytes_.size(); }
    // How many of those bytes the length byte says the pen's response holds; never more than
    // Length().
    std::size_t ResponseLength() const { return responseLength_; }

private:
    DFUResponse() : object::Object(object::kDFUResponse) {}

    std::vector<std::uint8_t> bytes_;
    std::size_t responseLength_ = 0;
};

}  // namespace dfu
}  // namespace common
}  // namespace libs
