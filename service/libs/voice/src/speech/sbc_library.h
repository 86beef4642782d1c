#pragma once

#include <sbc/sbc.h>

namespace libs {
namespace voice {
namespace speech {

// The libsbc entry points the mSBC decoder calls, looked up when the first decoder is made instead
// of at program start: most runs of the service never hear the pen's microphone.
struct SbcLibrary {
    decltype(&::sbc_init_msbc) init_msbc;
    decltype(&::sbc_decode) decode;
    decltype(&::sbc_finish) finish;
};

// libsbc, opened on the first call from any thread. Null, with the reason logged, when it cannot be
// loaded.
const SbcLibrary* Sbc();

}  // namespace speech
}  // namespace voice
}  // namespace libs
