// Download time of the HTTP client library as a ratio to the `curl` command fetching the same file
// from the same local server in the same run, the two taking turns; each figure is the median of
// several runs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "vorn/http_client/http_client.h"
#include "vorn/http_client/http_download.h"
#include "vorn/update_server/update_server_rig.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Decimal megabytes: Report divides by 1e6 and so works with exactly 50 MB.
constexpr std::size_t kFileBytes = 50 * 1000 * 1000;
constexpr const char* kCurl = "/usr/bin/curl";

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: of 1, 2, 3 and 4 it is 3. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

std::string MakeFile(const fs::path& path) {
    std::vector<char> data(kFileBytes);
    // The fixed seed produces the same bytes in every run of the program, and pseudo-random data
    // leaves compression nothing to gain.
    std::mt19937 random(7);
    for (auto& byte : data)
        byte = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    return path.string();
}

// Seconds the library takes to put the file in place; negative when it failed.
double LibrarySeconds(const std::string& url, const fs::path& folder, const std::string& md5) {
    Quenby::CHttpDownloadRequestParam request(url);
    request.SetFileDirectory(folder.string());
    request.SetFileName("library.bin");
    request.SetFileMD5(md5);
    request.SetCover(true);
    // The callback hands the result over through this promise while the calling thread waits on
    // the future. The callback holds a reference to it, so the function must not leave before the
    // result arrives.
    std::promise<Quenby::DownloadResult> done;
    auto result = done.get_future();
    const auto start = Clock::now();
    // When the task does not start, the function returns at once, because waiting for a callback
    // that may never come could block for good.
    if (!Quenby::StartDownloadTask(
            request,
            [&done](Quenby::DownloadResult value, const Quenby::CHttpDownloadResponseParam&) {
                done.set_value(value);
            },
            "bench"))
        return -1;
    const bool ok = result.get() == Quenby::kDownloadSuccess;
    const double seconds = Seconds(Clock::now() - start);
    return ok ? seconds : -1;
}

// Seconds `curl` takes, process start included; negative when it failed.
double CurlSeconds(const std::string& url, const fs::path& folder, const std::string& caFile) {
    const std::string output = (folder / "curl.bin").string();
    // With --fail an HTTP error status becomes a non-zero exit code, so an error page is not timed
    // as a download. -sS hides the progress meter but still prints errors.
    std::vector<std::string> args{kCurl, "-sS", "--fail", "-o", output, url};
    // The insertion has to come before the pointers are collected below, since it moves the
    // strings they would point to.
    if (!caFile.empty())
        args.insert(args.begin() + 1, {"--cacert", caFile});
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    // The clock is already running here, and posix_spawn returns an error number directly, with 0
    // for success.
    if (posix_spawn(&pid, kCurl, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Seconds(Clock::now() - start);
    // Only a normal exit with code 0 counts; a curl ended by a signal is a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The figure the library is judged by is the time ratio, library over curl: at most 1.0 means no
// slower than the tool.
void Report(const char* name, const std::vector<double>& library, const std::vector<double>& curl) {
    // With medians of 0.25 s for the library and 0.20 s for curl, the line shows 200.0 MB/s, 250.0
    // MB/s and a ratio of 1.25.
    const double ours = Median(library);
    const double theirs = Median(curl);
    const double megabytes = kFileBytes / 1e6;
    std::printf(
        "%-26s library %6.3f s (%6.1f MB/s)   curl %6.3f s (%6.1f MB/s)   time ratio %.2f\n", name,
        ours, megabytes / ours, theirs, megabytes / theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    // Only the exact form "--runs N" is taken; anything else leaves 5 runs. Text that is not a
    // number reads as 0 and is raised to 1.
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::max(1, std::atoi(argv[2]));
    if (access(kCurl, X_OK) != 0) {
        std::fprintf(stderr, "%s is needed for the comparison\n", kCurl);
        return 1;
    }
    Vorn::Testing::UpdateServerRig rig;
    // The library must be given the rig's CA file before its first HTTPS download; curl gets the
    // same file through --cacert.
    Quenby::SetAdditionalCaFile(rig.CaFile());
    const fs::path folder = fs::path(rig.Folder()) / "downloads";
    fs::create_directories(folder);
    Vorn::Testing::RigAnswer answer;
    answer.file = MakeFile(fs::path(rig.Folder()) / "big.bin");
    rig.Route("/big.bin", answer);
    const std::string md5 = [&] {
        FILE* pipe = popen(("md5sum " + answer.file).c_str(), "r");
        // md5sum prints the 32 hex digits ahead of the file name, so reading 32 characters takes
        // just the digest, and the zeroed 33rd ends the string.
        char text[33] = {};
        if (pipe != nullptr) {
            if (std::fread(text, 1, 32, pipe) != 32)
                text[0] = '\0';
            pclose(pipe);
        }
        return std::string(text);
    }();

    std::printf("%zu bytes, median of %d runs each\n", kFileBytes, runs);
    struct Setting {
        const char* name;
        std::string url;
        std::string md5;
        std::string caFile;
    };
    // The first two settings differ only in the digest given to the library. curl does the same
    // work in both, so a change in the ratio points to the cost of the check.
    const Setting settings[] = {
        {"HTTPS", rig.HttpsUrl("/big.bin"), "", rig.CaFile()},
        {"HTTPS with the MD5 check", rig.HttpsUrl("/big.bin"), md5, rig.CaFile()},
        {"HTTP", rig.HttpUrl("/big.bin"), "", ""},
    };
    for (const auto& setting : settings) {
        std::vector<double> library;
        std::vector<double> curl;
        for (int run = 0; run < runs; ++run) {
            // Alternating keeps both under the same load of the machine, and taking turns at
            // going first gives neither the warmer page cache.
            if (run % 2 == 0) {
                library.push_back(LibrarySeconds(setting.url, folder, setting.md5));
                curl.push_back(CurlSeconds(setting.url, folder, setting.caFile));
            } else {
                curl.push_back(CurlSeconds(setting.url, folder, setting.caFile));
                library.push_back(LibrarySeconds(setting.url, folder, setting.md5));
            }
        }
        // One failure drops the whole setting: a -1 would sort to the front and shift the median.
        // The remaining settings still run, and the program still returns 0.
        if (std::count_if(library.begin(), library.end(), [](double s) { return s < 0; }) ||
            std::count_if(curl.begin(), curl.end(), [](double s) { return s < 0; })) {
            std::printf("%-34s a download failed\n", setting.name);
            continue;
        }
        Report(setting.name, library, curl);
    }
    return 0;
}
