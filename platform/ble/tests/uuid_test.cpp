/*
 * Pins the exact lowercase text that widening and normalizing UUIDs must return, since the
 * expectations compare whole strings.
 */
#include "vorn/ble/uuid.h"

#include <gtest/gtest.h>

namespace Vorn::Ble {
namespace {

TEST(BleUuid, ShortFormsWidenToTheBluetoothBase) {
    EXPECT_EQ(ShortUuid(0x180F), "0000180f-0000-1000-8000-00805f9b34fb");
    // Leading zeros must survive: 0x0001 fills the eight-digit first group as 00000001.
    EXPECT_EQ(ShortUuid(0x0001), "00000001-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(ShortUuid(0xFE59), "0000fe59-0000-1000-8000-00805f9b34fb");
}

TEST(BleUuid, NormalizingMakesCaseIrrelevant) {
    EXPECT_EQ(NormalizeUuid("8EC90001-F315-4f60-9FB8-838830DAEA50"),
              "8ec90001-f315-4f60-9fb8-838830daea50");
    // Empty input stays empty instead of failing.
    EXPECT_EQ(NormalizeUuid(""), "");
}

}  // namespace
}  // namespace Vorn::Ble
