#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "vorn/update_server/update_server_rig.h"

namespace Vorn::Testing {

// A test suite that talks to one update server rig: the rig starts before the suite's first test,
// the HTTP client trusts its test CA for the suite, and each test starts with no recorded request.
class UpdateServerRigTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static UpdateServerRig& Rig() { return *rig_; }

private:
    static std::unique_ptr<UpdateServerRig> rig_;
};

}  // namespace Vorn::Testing
