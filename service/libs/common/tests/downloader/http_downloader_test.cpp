/*
 * Checks how HttpDownloader hands tasks to a download library and reports their results to an
 * event receiver. Most tests use a fake library: StartDownload passes it a callback, the test
 * later calls Finish with a result value, and the recording event shows what the downloader made
 * of it. That makes the order of results, refusals and cancellations exact, with no network
 * involved. The last test runs the default library against a local HTTPS server and looks at the
 * files left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/downloader/http/http_downloader.h"
#include "vorn/http_client/http_client.h"
#include "vorn/test_support/eventually.h"
#include "vorn/update_server/update_server_rig.h"

namespace {

namespace fs = std::filesystem;
using libs::common::downloader::http::DownloadLibrary;
using libs::common::downloader::http::HttpDownloader;
using libs::common::downloader::http::HttpDownloaderEvent;
using libs::common::downloader::http::HttpDownloadParameter;
using Vorn::Testing::Eventually;
using Vorn::Testing::RigAnswer;
using Vorn::Testing::UpdateServerRig;

// What the event receiver heard.
struct Heard {
    bool result;
    std::string id;
    HttpDownloadParameter parameter;
};

// Keeps results in the order they arrive. The mutex lets a test poll while a result is being
// added.
class RecordingEvent : public HttpDownloaderEvent {
public:
    void OnDownloadResponse(bool result, std::string_view taskId,
                            const HttpDownloadParameter& parameter) override {
        std::lock_guard<std::mutex> lock(mutex_);
        heard_.push_back({result, std::string(taskId), parameter});
    }
    // Returns a copy, so a test can go through it without holding the lock.
    std::vector<Heard> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }

private:
    std::mutex mutex_;
    std::vector<Heard> heard_;
};

// A library whose results the test gives: it keeps each task's callback, can answer during Start
// as a quick library may, and accepts or refuses starts and cancellations.
class FakeLibrary : public DownloadLibrary {
public:
    bool Start(const HttpDownloadParameter& parameter, Done done,
               const std::string& taskId) override {
        // Noted before the refusal below, so an empty list proves that the downloader never asked
        // the library at all.
        started.push_back(parameter);
        if (!acceptStart)
            return false;
        if (answerDuringStart)
            done(*answerDuringStart);
        else
            running[taskId] = std::move(done);
        return true;
    }
    bool Cancel(const std::string& taskId) override {
        cancelled.push_back(taskId);
        return acceptCancel;
    }
    void Finish(const std::string& taskId, int resultValue) {
        // The callback is copied out and its entry erased before it runs, so the callback may
        // start another task without disturbing this one. An id that is not running makes at()
        // throw and fails the test.
        auto done = running.at(taskId);
        running.erase(taskId);
        done(resultValue);
    }

    bool acceptStart = true;
    bool acceptCancel = true;
    std::optional<int> answerDuringStart;
    std::vector<HttpDownloadParameter> started;
    std::map<std::string, Done> running;
    std::vector<std::string> cancelled;
};

HttpDownloadParameter Package(const std::string& url, const fs::path& directory) {
    HttpDownloadParameter parameter;
    parameter.url = url;
    parameter.checkMd5 = true;
    parameter.md5 = "b5ebb0c262507f9157e5180352a38e10";  // of "firmware package bytes"
    // The name is derived from the digest, so a test that swaps the digest for a real download has
    // to rebuild the name too.
    parameter.fileName = parameter.md5 + ".zip";
    parameter.directory = directory;
    parameter.cover = true;
    return parameter;
}

class HttpDownloaderFakeTest : public testing::Test {
protected:
    std::shared_ptr<FakeLibrary> library_ = std::make_shared<FakeLibrary>();
    std::shared_ptr<RecordingEvent> event_ = std::make_shared<RecordingEvent>();
    // Members are initialised in the order they are declared, so library_ and event_ must stay
    // above this one; otherwise the lambda would use them before they exist.
    std::unique_ptr<HttpDownloader> downloader_ = [this] {
        auto downloader = std::make_unique<HttpDownloader>(library_);
        downloader->SetEvent(event_);
        return downloader;
    }();
    HttpDownloadParameter parameter_ = Package("https://files.invalid/p.zip", "/tmp/unused");
};

TEST_F(HttpDownloaderFakeTest, ResultValuesZeroAndThreeAreSuccess) {
    // Both 0 and 3 must be reported as success; the neighbours 2 and 4 show that 3 is a single
    // exception and not the edge of a range.
    const std::pair<int, bool> cases[] = {{0, true},  {3, true},  {1, false},
                                          {2, false}, {4, false}, {5, false}};
    for (const auto& [value, success] : cases) {
        const std::string id = downloader_->StartDownload(parameter_);
        library_->Finish(id, value);
        // Stops the test here if nothing was reported, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(event_->All().empty());
        EXPECT_EQ(event_->All().back().result, success) << value;
        EXPECT_EQ(event_->All().back().id, id) << value;
    }
}

TEST_F(HttpDownloaderFakeTest, TasksWithTheSameFileAreToldApartByTheirIds) {
    const std::string first = downloader_->StartDownload(parameter_);
    auto other = parameter_;
    // The differing cover flag marks which parameters come back, as the URL and file name are the
    // same for both tasks.
    other.cover = false;
    const std::string second = downloader_->StartDownload(other);
    ASSERT_EQ(first.size(), 32u);
    ASSERT_NE(first, second);

    // The later task, whatever the order of the ids, ends first.
    library_->Finish(second, 4);
    // Ending the tasks in reverse order would expose a downloader that matches results to tasks by
    // start order or by file.
    library_->Finish(first, 0);

    const auto heard = event_->All();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].id, second);
    EXPECT_FALSE(heard[0].result);
    EXPECT_FALSE(heard[0].parameter.cover);
    EXPECT_EQ(heard[1].id, first);
    EXPECT_TRUE(heard[1].result);
    EXPECT_TRUE(heard[1].parameter.cover);
}

TEST_F(HttpDownloaderFakeTest, AResultDuringStartIsReportedWithItsTask) {
    // The result arrives inside StartDownload, so the task must be known to the downloader before
    // the library is asked to start it.
    library_->answerDuringStart = 0;
    const std::string id = downloader_->StartDownload(parameter_);
    const auto heard = event_->All();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, id);
    EXPECT_EQ(heard[0].parameter.url, parameter_.url);
    EXPECT_EQ(heard[0].parameter.fileName, parameter_.fileName);
}

TEST_F(HttpDownloaderFakeTest, ARefusedStartRecordsNothing) {
    library_->acceptStart = false;
    EXPECT_EQ(downloader_->StartDownload(parameter_), "");
    // With no task recorded after the refusal, cancelling everything must not reach the library.
    downloader_->CancelAllDownload();
    EXPECT_TRUE(library_->cancelled.empty());
    EXPECT_TRUE(event_->All().empty());
}

TEST_F(HttpDownloaderFakeTest, AnMd5CheckNeedsADigest) {
    // The last value is 32 characters long, just like a real MD5 digest in hex, so a check of the
    // length alone would let it through; its dots and slashes must be refused as well.
    for (const std::string md5 : {"", "abc", "../../x.zip/0123456789abcdef0123"}) {
        auto parameter = parameter_;
        parameter.md5 = md5;
        EXPECT_EQ(downloader_->StartDownload(parameter), "") << md5;
    }
    EXPECT_TRUE(library_->started.empty());

    // Without the check an empty digest is acceptable, so the refusals above come from the digest
    // and not from the other parameters.
    auto unchecked = parameter_;
    unchecked.checkMd5 = false;
    unchecked.md5.clear();
    EXPECT_NE(downloader_->StartDownload(unchecked), "");
}

TEST_F(HttpDownloaderFakeTest, CancelAllAsksForEveryTaskAndKeepsThoseTheLibraryRefuses) {
    downloader_->CancelAllDownload();
    EXPECT_TRUE(library_->cancelled.empty());

    const std::string kept = downloader_->StartDownload(parameter_);
    // A refused cancellation leaves the task recorded, which is why its later result is still
    // reported below.
    library_->acceptCancel = false;
    downloader_->CancelAllDownload();
    ASSERT_EQ(library_->cancelled, std::vector<std::string>{kept});
    library_->Finish(kept, 0);
    ASSERT_EQ(event_->All().size(), 1u);
    EXPECT_EQ(event_->All()[0].id, kept);

    const std::string a = downloader_->StartDownload(parameter_);
    const std::string b = downloader_->StartDownload(parameter_);
    library_->acceptCancel = true;
    library_->cancelled.clear();
    downloader_->CancelAllDownload();
    // Requests are expected in ascending order of id, not in the order of starting, hence min and
    // max.
    EXPECT_EQ(library_->cancelled, (std::vector<std::string>{std::min(a, b), std::max(a, b)}));
    downloader_->CancelAllDownload();
    EXPECT_EQ(library_->cancelled.size(), 2u) << "cancelled tasks are no longer recorded";
}

TEST_F(HttpDownloaderFakeTest, ALateResultAfterTheDownloaderIsGoneIsDropped) {
    library_->acceptCancel = false;  // so the task stays with the library
    const std::string id = downloader_->StartDownload(parameter_);
    // Destroying the downloader asks the library to cancel what is still recorded. The refusal
    // leaves the callback callable, so Finish below runs it with no downloader left, and it must
    // neither crash nor report.
    downloader_.reset();
    EXPECT_EQ(library_->cancelled, std::vector<std::string>{id});
    library_->Finish(id, 0);
    EXPECT_TRUE(event_->All().empty());
}

TEST(HttpDownloader, DownloadsCheckedFilesFromTheServer) {
    UpdateServerRig rig;
    // Lets the client verify the certificate of the local server against the rig's own CA file.
    ASSERT_TRUE(Quenby::SetAdditionalCaFile(rig.CaFile()));
    const std::string content = rig.Folder() + "/package.zip";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the server is asked for them.
    std::ofstream(content, std::ios::binary) << "firmware package bytes";
    RigAnswer package;
    package.file = content;
    rig.Route("/package.zip", package);
    const fs::path firmware = fs::path(rig.Folder()) / "data" / "firmware";
    auto event = std::make_shared<RecordingEvent>();
    HttpDownloader downloader;
    downloader.SetEvent(event);

    const auto good = Package(rig.HttpsUrl("/package.zip"), firmware);
    // Same address, wrong digest: the transfer itself can succeed, so the failure has to come from
    // the MD5 check.
    auto bad = good;
    bad.md5 = "ffffffffffffffffffffffffffffffff";
    bad.fileName = bad.md5 + ".zip";
    const std::string goodId = downloader.StartDownload(good);
    const std::string badId = downloader.StartDownload(bad);
    ASSERT_FALSE(goodId.empty());
    ASSERT_FALSE(badId.empty());
    ASSERT_TRUE(Eventually([&] { return event->All().size() == 2; }));

    for (const auto& heard : event->All()) {
        // The two downloads may end in either order, so results are matched by id and not by
        // position.
        const bool isGood = heard.id == goodId;
        EXPECT_EQ(heard.result, isGood) << heard.id;
        EXPECT_EQ(heard.parameter.fileName, isGood ? good.fileName : bad.fileName);
    }
    std::ifstream file(firmware / good.fileName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "firmware package bytes");
    // A file that failed its check must not be left under its final name.
    EXPECT_FALSE(fs::exists(firmware / bad.fileName));
    Quenby::SetAdditionalCaFile("");
}

}  // namespace
