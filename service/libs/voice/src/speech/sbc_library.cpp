#include "speech/sbc_library.h"

#include "vorn/system/resident_library.h"

namespace libs {
namespace voice {
namespace speech {

const SbcLibrary* Sbc() {
    using Vorn::Entry;
    // The name under which the system keeps the libsbc of the headers built against. Decoders
    // may be made on several threads at once: the function-local static makes one table.
    static const Vorn::ResidentTable<SbcLibrary> sbc(
        "libs::voice::speech::Sbc", "no mSBC decoder", nullptr,
        Vorn::EntriesOf("libsbc.so.1", Entry("sbc_init_msbc", &SbcLibrary::init_msbc),
                        Entry("sbc_decode", &SbcLibrary::decode),
                        Entry("sbc_finish", &SbcLibrary::finish)));
    return sbc.Get();
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
