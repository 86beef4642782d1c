/*
 * Shared support for the server tests: a capture of log records and a base fixture that runs a
 * server for the length of each test. The fixture starts the server in SetUp and stops it in
 * TearDown; in between, tests add handlers through Routes and connect to Port. The capture keeps
 * its records in static storage, because the log hook is a plain function without an object, so
 * only one capture can be in use at a time.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access_policy.h"
#include "vorn/application/log_hook.h"
#include "vorn/http_server/local_server.h"
#include "vorn/test_support/eventually.h"

namespace Vorn {
namespace Http {

// Collects the framework log records made while a test runs.
class LogCapture {
public:
    LogCapture() {
        // Emptied before the hook is set, so that records of an earlier capture are not counted.
        Records().clear();
        SetLogHook(&LogCapture::Hook);
    }
    ~LogCapture() { SetLogHook(nullptr); }

    std::size_t Count(const std::string& part) const {
        std::lock_guard<std::mutex> lock(Mutex());
        std::size_t count = 0;
        for (const auto& record : Records()) {
            // Counts records, not occurrences: a record that holds the part twice still adds 1.
            count += record.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    static void Hook(const char*, int, const char*, int, const char* text) {
        // Server threads may log while the test thread counts, so both take the same mutex.
        std::lock_guard<std::mutex> lock(Mutex());
        Records().push_back(text);
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Records() {
        static std::vector<std::string> records;
        return records;
    }
};

using Testing::Eventually;

// A started server on an ephemeral port with short client time-outs.
class ServerTest : public ::testing::Test {
protected:
    void StartServer(ServerSettings settings = ServerSettings(),
                     AccessPolicy::AccountRule rule = nullptr) {
        // Set after the caller's settings arrive, so it replaces whatever read time-out they
        // carried.
        settings.readTimeout = std::chrono::milliseconds(300);
        server_ = std::make_unique<LocalServer>(
            settings, rule ? std::make_shared<AccessPolicy>(rule) : nullptr);
        server_->Start();
    }
    // A derived fixture that needs other settings overrides this and calls StartServer itself.
    void SetUp() override { StartServer(); }
    void TearDown() override {
        if (server_) {
            // Also runs after a test that has stopped the server itself, so Stop has to bear a
            // second call.
            server_->Stop();
        }
    }
    Server& Routes() { return server_->GetServer(); }
    std::uint16_t Port() const { return server_->GetPort(); }

    std::unique_ptr<LocalServer> server_;
};

}  // namespace Http
}  // namespace Vorn
