#pragma once

#include "vorn/string/stream_coder.h"

namespace Vorn {

// The interface of the streaming decoders.
class BaseDecrypt : public StreamCoder<DecryptTag> {};

}  // namespace Vorn
