#include "controller/service_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "controller/proxy_client.h"
#include "vorn/fake_service/fake_service.h"
#include "vorn/test_support/eventually.h"

namespace {

using Vorn::Testing::Eventually;
using Vorn::Testing::FakeService;

// A link to a fake service whose record the test sets; it counts the look-ups and the clients.
class ServiceLinkTest : public ::testing::Test {
protected:
    std::shared_ptr<ProxyClient> MakeClient() {
        ++clientsMade_;
        ProxyClientOptions options;
        options.port = service_.Port();
        options.path = FakeService::kNode;
        options.retryPause = std::chrono::milliseconds(20);
        return std::make_shared<ProxyClient>(options);
    }
    // Counts once the record is read, so that the test changes it only after that.
    std::optional<std::string> LookUp() {
        std::optional<std::string> record = record_;
        ++lookUps_;
        return record;
    }
    // Reports the record and waits until the link thread has looked it up.
    void Report() {
        const int before = lookUps_;
        link_.ServiceFound();
        ASSERT_TRUE(Eventually([&] { return lookUps_ > before; }));
    }

    FakeService service_;
    std::optional<std::string> record_ = "first";
    std::atomic<int> lookUps_{0};
    std::atomic<int> clientsMade_{0};
    ServiceLink link_{[this] { return MakeClient(); }, [this] { return LookUp(); },
                      std::chrono::minutes(1)};
};

// A record check after a lost link can link again before the discovery reports the same record;
// the report must not replace the fresh link and drop what is pushed to it meanwhile.
TEST_F(ServiceLinkTest, AReportOfTheRecordOfTheOpenLinkKeepsIt) {
    Report();
    ASSERT_TRUE(Eventually([&] { return service_.OpenConnections() == 1; }));
    Report();
    // The link thread handles one report at a time: once a third is looked up, the second is done.
    Report();
    EXPECT_EQ(clientsMade_, 1);
    EXPECT_EQ(service_.ConnectionsOpened(), 1);

    record_ = "second";
    Report();
    ASSERT_TRUE(Eventually([&] { return service_.ConnectionsOpened() == 2; }));
    EXPECT_EQ(clientsMade_, 2);
}

}  // namespace
