#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "vorn/test_support/temp_folder.h"

namespace Vorn::Registry {

// Points the registry store at a fresh temporary folder for the length of one test.
class TempRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<Testing::TempFolder>("vorn-registry");
        ASSERT_FALSE(folder_->Root().empty());
        setenv("VORN_REGISTRY_DIR", folder_->Root().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORN_REGISTRY_DIR");
        folder_.reset();
    }
    const std::string& Folder() const { return folder_->Root(); }

private:
    std::unique_ptr<Testing::TempFolder> folder_;
};

}  // namespace Vorn::Registry
