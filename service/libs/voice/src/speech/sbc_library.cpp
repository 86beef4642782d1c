#include "speech/sbc_library.h"

#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"

namespace libs {
namespace voice {
namespace speech {
namespace {

// The name under which the system keeps the libsbc of the headers built against.
constexpr const char* kSbcLibraryName = "libsbc.so.1";

const SbcLibrary* Open() {
    static Vorn::ResidentLibrary library(kSbcLibraryName);
    static SbcLibrary sbc{};
    std::string error;
    if (!library.Find("sbc_init_msbc", sbc.init_msbc, error) ||
        !library.Find("sbc_decode", sbc.decode, error) ||
        !library.Find("sbc_finish", sbc.finish, error)) {
        VORN_HOOK_LOG("libs::voice::speech::Sbc", Vorn::LogFailure) << "no mSBC decoder: " << error;
        return nullptr;
    }
    return &sbc;
}

}  // namespace

const SbcLibrary* Sbc() {
    // A function-local static: decoders may be made on several threads at once.
    static const SbcLibrary* const sbc = Open();
    return sbc;
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
