// Runs with files named libcrypto.so.3 and libssl.so.3 that are no libraries ahead of the system's
// on the search path (see CMakeLists.txt), as on a system whose OpenSSL is missing or broken.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/http_client/http_client.h"

namespace {

std::mutex recordsMutex;
std::vector<std::string> records;

void Collect(const char*, int, const char*, int, const char* text) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    records.emplace_back(text);
}

int CountRecords(const std::string& part) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    int count = 0;
    for (const auto& record : records) {
        count += record.find(part) != std::string::npos;
    }
    return count;
}

// With OpenSSL, an empty path always succeeds: it trusts the system's certificates alone.
TEST(HttpWithoutOpenSsl, SettingTheTrustedCertificatesFailsCleanlyAndTheReasonIsLoggedOnce) {
    Vorn::SetLogHook(Collect);
    EXPECT_FALSE(Quenby::SetAdditionalCaFile(""));
    EXPECT_FALSE(Quenby::SetAdditionalCaFile(""));
    EXPECT_EQ(CountRecords("libcrypto.so.3"), 1);
    Vorn::SetLogHook(nullptr);
}

}  // namespace
