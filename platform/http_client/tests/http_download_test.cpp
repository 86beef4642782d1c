/*
 * Downloads files from the rig's server through StartDownloadTask and checks the result given to
 * the callback, the files left in the download folder and the requests the server saw. The suite
 * serves one small package to all tests; a test that needs another answer routes it before it
 * starts the download. Most tests build a request with Request(), pass it to Download(), which
 * turns the asynchronous callback into a returned Outcome, and then look at the folder. Tests that
 * must act while a transfer is still running call StartDownloadTask directly, and the progress
 * tests record what their callback was told in a ProgressLog shared between threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/http_client/http_client.h"
#include "vorn/http_client/http_download.h"
#include "vorn/test_support/eventually.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

namespace fs = std::filesystem;
using Quenby::CHttpDownloadRequestParam;
using Quenby::CHttpDownloadResponseParam;
using Quenby::DownloadResult;
using Vorn::Testing::Eventually;
using Vorn::Testing::RigAnswer;

// Served as the package and compared with what arrives. ContentMd5 holds its digest as fixed text,
// so the two must change together.
constexpr const char* kContent = "firmware package bytes";

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which then fails the comparison with the expected content.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One finished download as its callback saw it.
struct Outcome {
    DownloadResult result;
    std::string url;
    std::string fileName;
    std::string directory;
};

// The served package belongs to the suite, while the download folder belongs to the single test,
// so files left by one test cannot affect another's checks.
class HttpDownloadTest : public Vorn::Testing::UpdateServerRigTest {
protected:
    static void SetUpTestSuite() {
        UpdateServerRigTest::SetUpTestSuite();
        const std::string file = Rig().Folder() + "/package.zip";
        // The unnamed stream closes at the end of this statement, so the whole file is on disk
        // before its route exists.
        std::ofstream(file, std::ios::binary) << kContent;
        RigAnswer package;
        package.file = file;
        Rig().Route("/package.zip", package);
    }
    void SetUp() override {
        UpdateServerRigTest::SetUp();
        // Only the path is set here. The folder is not created, because one test checks that a
        // download creates it and another that a refused request does not.
        folder_ = fs::path(Rig().Folder()) /
                  testing::UnitTest::GetInstance()->current_test_info()->name() / "firmware";
    }

    // Replacing an existing file is switched on, so tests about keeping one must switch it off
    // again. An empty digest asks for no check.
    CHttpDownloadRequestParam Request(const std::string& url, const std::string& md5 = "") {
        CHttpDownloadRequestParam request(url);
        request.SetFileDirectory(folder_.string());
        request.SetFileName("package.zip");
        request.SetFileMD5(md5);
        request.SetCover(true);
        return request;
    }

    // Starts the task and waits for its one callback.
    Outcome Download(const CHttpDownloadRequestParam& request, const std::string& id) {
        // The callback shares ownership of the promise, because it may still run after this
        // function has given up waiting and returned.
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto future = promise->get_future();
        const bool started = Quenby::StartDownloadTask(
            request,
            [promise](DownloadResult result, const CHttpDownloadResponseParam& response) {
                // A promise takes one value only: a second callback for the same task would throw
                // std::future_error here.
                promise->set_value({result, response.GetUrl(), response.GetFileName(),
                                    response.GetFileDirectory()});
            },
            id);
        EXPECT_TRUE(started);
        // Without a started task no callback comes, and the wait below would run its full minute.
        // The result returned is just a filler, as the expectation above has already failed the
        // test.
        if (!started)
            return {Quenby::kDownloadNetworkError, "", "", ""};
        // The wait is bounded so that a download that hangs fails its own test instead of blocking
        // the whole run.
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "download " << id << " did not end";
            Quenby::CancelDownloadTask(id);
            return {Quenby::kDownloadNetworkError, "", "", ""};
        }
        return future.get();
    }

    // Files in the download folder other than the finished file: temporary files left behind.
    std::size_t StrayFiles() const {
        // A folder that was never created counts as zero. The finished file is left out of the
        // count, so tests check separately whether it is there.
        std::size_t count = 0;
        if (fs::exists(folder_))
            for (const auto& entry : fs::directory_iterator(folder_))
                count += entry.path().filename() != "package.zip";
        return count;
    }

    fs::path folder_;
};

// The digest of kContent, as `md5sum` prints it.
std::string ContentMd5() {
    return "b5ebb0c262507f9157e5180352a38e10";
}

TEST_F(HttpDownloadTest, ADownloadWithTheRightMd5LandsInAFolderItCreates) {
    const std::string md5 = ContentMd5();
    std::string upper = md5;
    // The digest is given in upper case to show that its letter case does not matter. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const Outcome outcome = Download(Request(Rig().HttpsUrl("/package.zip"), upper), "task-1");

    EXPECT_EQ(outcome.result, Quenby::kDownloadSuccess);
    EXPECT_EQ(outcome.url, Rig().HttpsUrl("/package.zip"));
    EXPECT_EQ(outcome.fileName, "package.zip");
    // The callback reports the folder just as the request named it, and the file name apart from
    // it.
    EXPECT_EQ(outcome.directory, folder_.string());
    EXPECT_EQ(ReadFile(folder_ / "package.zip"), kContent);
    EXPECT_EQ(StrayFiles(), 0u);
}

// Each case fails at another stage: after the complete file has arrived, at the status line, and
// in the middle of the body. None may leave the finished file or a temporary one.
TEST_F(HttpDownloadTest, FailedDownloadsLeaveNoFileBehind) {
    struct Case {
        std::string name;
        std::string path;
        RigAnswer answer;
        std::string md5;
        DownloadResult expected;
    };
    // The answer has 4096 bytes but stops after 100, so the transfer has begun and can end only
    // through the stall timeout.
    auto stalled = RigAnswer::Text(200, std::string(4096, 'x'));
    stalled.stallAfterBytes = 100;
    const Case cases[] = {
        {"wrong MD5", "/package.zip", RigAnswer{}, std::string(32, 'a'),
         Quenby::kDownloadMd5Mismatch},
        {"status 500", "/broken", RigAnswer::Text(500, "server error page"), "",
         Quenby::kDownloadHttpError},
        {"stalled transfer", "/stalled", stalled, "", Quenby::kDownloadNetworkError},
    };
    for (const auto& item : cases) {
        // The first case downloads the suite's own package. Routing its empty answer would
        // overwrite the route that the other tests use too.
        if (item.path != "/package.zip")
            Rig().Route(item.path, item.answer);
        auto request = Request(Rig().HttpsUrl(item.path), item.md5);
        // Short enough for the stalled case to end by itself long before Download stops waiting.
        request.SetStallTimeout(1000);

        const Outcome outcome = Download(request, "task-" + item.name);

        EXPECT_EQ(outcome.result, item.expected) << item.name;
        EXPECT_FALSE(fs::exists(folder_ / "package.zip")) << item.name;
        EXPECT_EQ(StrayFiles(), 0u) << item.name;
    }
}

// The bound is inclusive: 262144 bytes are accepted and 262145 are refused. The other two cases
// show that an announced length is enough for a refusal, and that a body without a length is cut
// off once it grows too large.
TEST_F(HttpDownloadTest, AFileOverItsBoundIsRefusedAndLeavesNothing) {
    constexpr std::size_t kBound = 256 * 1024;
    struct Case {
        std::string name;
        RigAnswer answer;
        DownloadResult expected;
    };
    auto announced = RigAnswer::Text(200, "");
    // Beyond the range of a 32-bit length, so a size cut to 32 bits would show a wrong number
    // here.
    announced.announcedLength = 6000000000;
    announced.stallAfterBytes = 0;  // only the length tells: nothing else ever comes
    auto chunked = RigAnswer::Text(200, "");
    chunked.endless = true;
    const Case cases[] = {
        {"at the bound", RigAnswer::Text(200, std::string(kBound, 'b')), Quenby::kDownloadSuccess},
        {"a byte over", RigAnswer::Text(200, std::string(kBound + 1, 'b')),
         Quenby::kDownloadTooLarge},
        {"announced too large", announced, Quenby::kDownloadTooLarge},
        {"chunked without end", chunked, Quenby::kDownloadTooLarge},
    };
    for (const auto& item : cases) {
        // The loop variable is a reference into the array, so its distance from the start is the
        // case's index: /bounded-0 to /bounded-3. A copy would break this.
        const std::string path = "/bounded-" + std::to_string(&item - cases);
        Rig().Route(path, item.answer);
        auto request = Request(Rig().HttpsUrl(path));
        request.SetMaxFileSize(kBound);

        const Outcome outcome = Download(request, "bounded-" + item.name);

        EXPECT_EQ(outcome.result, item.expected) << item.name;
        EXPECT_EQ(fs::exists(folder_ / "package.zip"), item.expected == Quenby::kDownloadSuccess)
            << item.name;
        // The case at the bound leaves its file in place, which would fail the next case's check.
        // Removing a file that does not exist is no error.
        fs::remove(folder_ / "package.zip");
        EXPECT_EQ(StrayFiles(), 0u) << item.name;
    }
}

TEST_F(HttpDownloadTest, AnExistingFileIsReplacedOnlyWithCover) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "package.zip") << "old";

    // Without cover and without a digest, the existing file is reported as such and its old bytes
    // stay.
    auto keep = Request(Rig().HttpsUrl("/package.zip"));
    keep.SetCover(false);
    EXPECT_EQ(Download(keep, "keep").result, Quenby::kDownloadFileExists);
    EXPECT_EQ(ReadFile(folder_ / "package.zip"), "old");

    // With a digest the existing file is not simply reported as present: its content does not
    // match, so the result is a mismatch. Still, it is not replaced.
    auto keepChecked = Request(Rig().HttpsUrl("/package.zip"), ContentMd5());
    keepChecked.SetCover(false);
    EXPECT_EQ(Download(keepChecked, "keep-checked").result, Quenby::kDownloadMd5Mismatch);
    EXPECT_EQ(ReadFile(folder_ / "package.zip"), "old");

    EXPECT_EQ(Download(Request(Rig().HttpsUrl("/package.zip")), "cover").result,
              Quenby::kDownloadSuccess);
    EXPECT_EQ(ReadFile(folder_ / "package.zip"), kContent);
    // A folder of that name is neither a file in place nor something to replace.
    fs::remove(folder_ / "package.zip");
    // The inner folder makes the one in the file's place non-empty, so a plain remove cannot clear
    // it away, and its survival proves that nothing was deleted.
    fs::create_directories(folder_ / "package.zip" / "inside");
    // Cover makes no difference here. Both rounds use the same task id, which must therefore be
    // free again once the first has reported.
    for (const bool cover : {false, true}) {
        auto request = Request(Rig().HttpsUrl("/package.zip"));
        request.SetCover(cover);
        EXPECT_EQ(Download(request, "folder").result, Quenby::kDownloadFileError) << cover;
    }
    EXPECT_TRUE(fs::is_directory(folder_ / "package.zip" / "inside"));
}

// Bad requests are refused by StartDownloadTask itself, through its return value. The callback
// stays silent and the download folder is not even created.
TEST_F(HttpDownloadTest, RequestsThatCannotBeMetAreNotStarted) {
    struct Case {
        std::string name;
        std::string url;
        std::string fileName;
        std::string md5;
    };
    const std::string good = Rig().HttpsUrl("/package.zip");
    // Each row breaks one thing and keeps the rest valid, so a refusal can be put down to that one
    // field. An empty digest is valid and means no check.
    const Case cases[] = {
        {"path in the name", good, "../package.zip", ""},
        {"folder in the name", good, "sub/package.zip", ""},
        {"dot-dot", good, "..", ""},
        {"empty name", good, "", ""},
        {"short digest", good, "package.zip", "abc"},
        {"digest not hexadecimal", good, "package.zip", std::string(32, 'z')},
        {"local file", "file:///etc/hostname", "package.zip", ""},
        {"empty address", "", "package.zip", ""},
    };
    for (const auto& item : cases) {
        // Built by hand because Request() would set a valid file name.
        CHttpDownloadRequestParam request(item.url);
        request.SetFileDirectory(folder_.string());
        request.SetFileName(item.fileName);
        request.SetFileMD5(item.md5);
        bool called = false;
        EXPECT_FALSE(Quenby::StartDownloadTask(
            request,
            [&called](DownloadResult, const CHttpDownloadResponseParam&) { called = true; },
            "refused"))
            << item.name;
        EXPECT_FALSE(called) << item.name;
    }
    EXPECT_FALSE(fs::exists(folder_));
}

// A redirect is followed to another HTTPS address, but the target must pass the same certificate
// check, and plain HTTP is no acceptable target.
TEST_F(HttpDownloadTest, RedirectsAreFollowedButNeverDownToHttp) {
    Rig().Route("/same-scheme", RigAnswer::RedirectTo(Rig().HttpsUrl("/package.zip")));
    Rig().Route("/to-http", RigAnswer::RedirectTo(Rig().HttpUrl("/package.zip")));
    Rig().Route("/to-other-host", RigAnswer::RedirectTo(Rig().WrongNameUrl("/package.zip")));

    EXPECT_EQ(Download(Request(Rig().HttpsUrl("/same-scheme")), "r1").result,
              Quenby::kDownloadSuccess);
    // The first download succeeded. Its file has to go, or the check below could not tell whether
    // a later one had written anything.
    fs::remove(folder_ / "package.zip");
    // Only the lack of success is required, not a particular error. The server's request log below
    // shows that the plain HTTP address was not contacted.
    EXPECT_NE(Download(Request(Rig().HttpsUrl("/to-http")), "r2").result, Quenby::kDownloadSuccess);
    EXPECT_NE(Download(Request(Rig().HttpsUrl("/to-other-host")), "r3").result,
              Quenby::kDownloadSuccess);
    EXPECT_FALSE(fs::exists(folder_ / "package.zip"));
    for (const auto& request : Rig().Requests())
        EXPECT_NE(request.port, "http") << "a redirect went down to plain HTTP";
}

TEST_F(HttpDownloadTest, AServerWithAWrongCertificateGetsNoRequest) {
    for (const auto& url : {Rig().UntrustedUrl("/package.zip"), Rig().WrongNameUrl("/package.zip")})
        EXPECT_EQ(Download(Request(url), "tls").result, Quenby::kDownloadNetworkError) << url;
    // The TLS handshake fails before any HTTP request is sent, so the server has nothing to log.
    EXPECT_TRUE(Rig().Requests().empty());
}

TEST_F(HttpDownloadTest, ACancelledTaskIsNeverReportedAndLeavesNothing) {
    // Sends 100 of 4096 bytes and then nothing more, which keeps the task running until it is
    // cancelled.
    auto stalled = RigAnswer::Text(200, std::string(4096, 'x'));
    stalled.stallAfterBytes = 100;
    Rig().Route("/endless", stalled);
    bool reported = false;
    ASSERT_TRUE(Quenby::StartDownloadTask(
        Request(Rig().HttpsUrl("/endless")),
        [&reported](DownloadResult, const CHttpDownloadResponseParam&) { reported = true; },
        "endless"));
    // The id is still in use, so the second start is refused and the first task goes on
    // undisturbed.
    EXPECT_FALSE(Quenby::StartDownloadTask(Request(Rig().HttpsUrl("/endless")), nullptr, "endless"))
        << "a running task id is taken";
    // Waiting for the request to reach the server makes sure that a transfer under way is
    // cancelled, not a task still in the queue.
    ASSERT_TRUE(Eventually([&] { return !Rig().Requests().empty(); }));

    EXPECT_TRUE(Quenby::CancelDownloadTask("endless"));
    // The id is given up by the first cancel, so a repeated one finds no task, just like an id
    // that was never used.
    EXPECT_FALSE(Quenby::CancelDownloadTask("endless"));
    EXPECT_FALSE(Quenby::CancelDownloadTask("never-started"));

    // Tasks are handled in order on one thread: once a later task has reported, the cancelled one
    // has been dropped.
    EXPECT_EQ(Download(Request(Rig().HttpsUrl("/package.zip")), "after").result,
              Quenby::kDownloadSuccess);
    EXPECT_FALSE(reported);
    EXPECT_EQ(StrayFiles(), 0u);
}

// What a download's progress callback was told; it asks to stop once `stopAt` bytes are in.
class ProgressLog {
public:
    explicit ProgressLog(std::uint64_t stopAt) : stopAt_(stopAt) {}

    // The callback keeps a pointer to this object, so the log must outlive the download it is
    // passed to.
    Quenby::DownloadProgressCallback Callback() {
        return [this](std::uint64_t received, std::uint64_t total) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.emplace_back(received, total);
            // False asks for a stop. With a limit of 300000, a report of 299999 lets the download
            // go on and one of 300000 ends it.
            return received < stopAt_;
        };
    }
    // Returns a copy taken under the lock, so the test can walk through it while further reports
    // come in.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    // True only while the latest report is exactly this number. It takes the lock through
    // Reports(), and must not hold it already, since the mutex is not recursive.
    bool Told(std::uint64_t received) {
        const auto reports = Reports();
        return !reports.empty() && reports.back().first == received;
    }

private:
    // Guards reports_, which the callback fills while the test's thread reads it.
    std::mutex mutex_;
    std::uint64_t stopAt_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports_;
};

constexpr std::uint64_t kSize = 1 << 20;
// The part the rig sends before it holds back the rest. It must stay below kSize, or no download
// would be seen half done.
constexpr std::uint64_t kHeld = 300000;

// A file of kSize bytes in `folder`; its path.
std::string MakeLargeFile(const std::string& folder) {
    const std::string file = folder + "/large.bin";
    std::ofstream out(file, std::ios::binary);
    // The bytes repeat every 251 positions, a length that does not divide blocks of a power of
    // two, so neighbouring blocks differ and a lost or swapped one changes the digest.
    for (std::uint64_t i = 0; i < kSize; ++i)
        out.put(static_cast<char>(i * 31 % 251));
    return file;
}

// The MD5 text of a file as `md5sum` prints it.
std::string Md5Sum(const std::string& path) {
    std::string text(32, '\0');
    FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr)
        return {};
    // Only the first 32 characters are read, which leaves out the file name that md5sum prints
    // after the digest. If the command fails, the text is shorter, and the caller's length check
    // catches it.
    text.resize(std::fread(text.data(), 1, text.size(), pipe));
    pclose(pipe);
    return text;
}

bool ThisProcessHasAThreadNamed(const std::string& name) {
    // Linux lists each thread of the process as a folder here, with its name in comm. A thread
    // that ends during the walk just yields an empty name.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName == name)
            return true;
    }
    return false;
}

// The rig sends the first part of each file and holds the rest until it is released, so every
// download is seen half done before it ends. The file is hashed only when a digest is asked for,
// and then not by the transfer's thread: the hashing thread follows the file while the rest of it
// is held back, and has caught up and gone when the result comes.
TEST_F(HttpDownloadTest, ProgressAndTheDigestFollowTheFileAndProgressCanStopTheDownload) {
    // The largest 64-bit value: no real count reaches it, so the callback does not ask for a stop.
    constexpr std::uint64_t kNever = ~std::uint64_t{0};
    const std::string file = MakeLargeFile(Rig().Folder());
    const std::string md5 = Md5Sum(file);
    ASSERT_EQ(md5.size(), 32u);
    struct Case {
        std::string name;
        std::string md5;
        std::uint64_t stopAt;
        DownloadResult expected;
    };
    const Case cases[] = {
        {"complete", "", kNever, Quenby::kDownloadSuccess},
        {"right digest", md5, kNever, Quenby::kDownloadSuccess},
        {"wrong digest", std::string(32, '0'), kNever, Quenby::kDownloadMd5Mismatch},
        {"stopped", "", kHeld, Quenby::kDownloadStopped},
    };
    for (const auto& item : cases) {
        const std::string path = "/large-" + std::to_string(&item - cases);
        RigAnswer held;
        held.file = file;
        held.holdAfterBytes = kHeld;
        Rig().Route(path, held);
        ProgressLog log(item.stopAt);
        std::promise<DownloadResult> promise;
        ASSERT_TRUE(Quenby::StartDownloadTask(
            Request(Rig().HttpsUrl(path), item.md5),
            [&promise](DownloadResult result, const CHttpDownloadResponseParam&) {
                promise.set_value(result);
            },
            "progress-" + item.name, log.Callback()));
        // From here the download stands at exactly 300000 bytes until the release below, so the
        // thread checks that follow do not race with its end.
        EXPECT_TRUE(Eventually([&] { return log.Told(kHeld); })) << item.name;
        // The hashing thread names itself once it runs, which a loaded machine may delay.
        if (item.md5.empty())
            EXPECT_FALSE(ThisProcessHasAThreadNamed("http md5")) << item.name;
        else
            EXPECT_TRUE(Eventually([] { return ThisProcessHasAThreadNamed("http md5"); }))
                << item.name;
        Rig().Release(path);
        // The future may be taken after the callback has run, because the promise keeps the value
        // until then.
        auto future = promise.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);

        EXPECT_EQ(future.get(), item.expected) << item.name;
        EXPECT_FALSE(ThisProcessHasAThreadNamed("http md5")) << item.name;
        const auto reports = log.Reports();
        for (std::size_t i = 1; i < reports.size(); ++i) {
            EXPECT_LE(reports[i - 1].first, reports[i].first) << item.name << " report " << i;
            // The total is checked only for reports with bytes in them; a report of zero bytes may
            // carry any total.
            if (reports[i].first > 0) {
                EXPECT_EQ(reports[i].second, kSize) << item.name << " report " << i;
            }
        }
        // A wrong digest is found only after the whole file is in, so that case also ends at
        // 1048576 bytes. Only the stopped one ends at 300000.
        const std::uint64_t last = reports.back().first;
        EXPECT_EQ(last, item.stopAt == kNever ? kSize : kHeld) << item.name;
        EXPECT_EQ(fs::exists(folder_ / "package.zip"), item.expected == Quenby::kDownloadSuccess)
            << item.name;
        fs::remove(folder_ / "package.zip");
        EXPECT_EQ(StrayFiles(), 0u) << item.name;
    }
}

// An error page is not the file: however long it is, no byte of it is reported.
TEST_F(HttpDownloadTest, AnErrorPageReportsNoProgress) {
    // The long body matters: if bytes of an error page were counted, a report above zero would
    // show up.
    Rig().Route("/gone", RigAnswer::Text(404, std::string(200000, 'e')));
    ProgressLog log(~std::uint64_t{0});
    std::promise<DownloadResult> promise;
    ASSERT_TRUE(Quenby::StartDownloadTask(
        Request(Rig().HttpsUrl("/gone")),
        [&promise](DownloadResult result, const CHttpDownloadResponseParam&) {
            promise.set_value(result);
        },
        "error-page", log.Callback()));
    auto future = promise.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(future.get(), Quenby::kDownloadHttpError);
    // Reports of zero bytes are allowed, and so is no report at all.
    for (const auto& report : log.Reports())
        EXPECT_EQ(report.first, 0u);
}

}  // namespace
