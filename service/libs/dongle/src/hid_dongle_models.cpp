/*
 * Creates the dongle object for a kind, and probes for a usable model by opening a temporary
 * object of each kind in turn.
 */
#include "libs/dongle/hid_dongle_models.h"

namespace libs {
namespace dongle {

std::shared_ptr<HidDongle> CreateHidDongle(DongleKind kind) {
    switch (kind) {
        case DongleKind::External:
            return std::make_shared<HidDongleQXNExternal>();
        case DongleKind::Internal:
            return std::make_shared<HidDongleQXNInternal>();
    }
    // Reached by a value cast from outside the enumerators.
    return nullptr;
}

std::optional<DongleKind> ProbeDongle() {
    for (DongleKind kind : {DongleKind::External, DongleKind::Internal}) {
        auto probe = CreateHidDongle(kind);
        if (probe->Open()) {
            probe->Close();
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace dongle
}  // namespace libs
