/*
 * Shares one rig among the tests of a suite and gives the HTTP client its CA file.
 */
#include "vorn/update_server/rig_fixture.h"

#include "vorn/http_client/http_client.h"

namespace Vorn::Testing {

std::unique_ptr<UpdateServerRig> UpdateServerRigTest::rig_;

void UpdateServerRigTest::SetUpTestSuite() {
    rig_ = std::make_unique<UpdateServerRig>();
    ASSERT_TRUE(Quenby::SetAdditionalCaFile(rig_->CaFile()));
}

void UpdateServerRigTest::TearDownTestSuite() {
    Quenby::SetAdditionalCaFile("");
    rig_.reset();
}

void UpdateServerRigTest::SetUp() {
    // When the rig's constructor throws, rig_ stays null; failing here keeps the test body from
    // using it.
    ASSERT_NE(rig_, nullptr) << "the update server rig did not start";
    rig_->ClearRequests();
}

}  // namespace Vorn::Testing
