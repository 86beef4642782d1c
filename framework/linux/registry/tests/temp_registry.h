#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace Vorn::Registry {

// Points the registry store at a fresh temporary folder for the length of one test.
class TempRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("VORN_REGISTRY_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORN_REGISTRY_DIR");
        std::filesystem::remove_all(folder_);
    }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace Vorn::Registry
