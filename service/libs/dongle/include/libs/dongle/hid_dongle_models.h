#pragma once

#include <memory>
#include <optional>

#include "libs/dongle/dongle_kind.h"
#include "libs/dongle/hid_dongle.h"

namespace libs {
namespace dongle {

// The external dongle: 5D2E:FF02, interface 3.
class HidDongleQXNExternal : public HidDongle {
public:
    std::uint16_t GetVendorId() const override { return 0x5D2E; }
    std::uint16_t GetProductId() const override { return 0xFF02; }
    std::string_view GetInterfaceTag() const override { return "mi_03"; }
    bool IsInternal() const override { return false; }
};

// The dongle built into a panel: 6A3C:0F78, interface 1.
class HidDongleQXNInternal : public HidDongle {
public:
    std::uint16_t GetVendorId() const override { return 0x6A3C; }
    std::uint16_t GetProductId() const override { return 0x0F78; }
    std::string_view GetInterfaceTag() const override { return "mi_01"; }
    bool IsInternal() const override { return true; }
};

// A new, closed dongle of the kind; empty for a value that names no kind.
std::shared_ptr<HidDongle> CreateHidDongle(DongleKind kind);

// The kind of a plugged dongle that opens, the external one first; empty when none does.
std::optional<DongleKind> ProbeDongle();

}  // namespace dongle
}  // namespace libs
