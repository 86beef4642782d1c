#pragma once

#include "vorn/string/stream_coder.h"

namespace Vorn {

// The interface of the streaming encoders.
class BaseEncrypt : public StreamCoder<EncryptTag> {};

}  // namespace Vorn
