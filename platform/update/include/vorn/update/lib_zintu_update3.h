#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ZintuUpdate3 {

// What the library tells by its stage and result.
enum Stage : int { kStageQueued = 0, kStageDownload = 1, kStageSetup = 2 };
enum Result : int { kResultRunning = 0, kResultSuccess = 1, kResultFailure = 2 };

// Error codes of ErrorRes.
enum ErrorCode : int {
    kErrorNone = 0,
    kErrorInvalidRequest = 1,  // no key, a key in use, not HTTPS, no 32-digit MD5, no arguments
    kErrorUnknownTask = 3,     // Progress for a key the library never accepted
    kErrorFolder = 4,          // the task's folder cannot be made or written
    kErrorSetupStart = 5,      // the installer could not be started
    kErrorSetupFailed = 6,     // the installer ended with a failure, a signal or ran too long
    kErrorFileWrite = 2000,    // the downloaded file could not be written
    kErrorDownload = 2001,     // no connection, TLS refused, status other than 200, broken transfer
    kErrorTooLarge = 2002,     // the installer is, or was announced as, larger than the bound
    kErrorChecksum = 2003,     // the download does not have the MD5 digest the task names
};

// One task: also the whole request of Progress.
struct ProgressReq {
    std::string key;          // identifies the task
    std::string displayName;  // for log lines
    std::string packageKey;   // the package's own key; the library names nothing after it
    std::string channel;      // unused, kept empty
    int priority = 0;         // unused
    std::string reserved;
};

struct SetupProxyReq {
    ProgressReq task;
    std::string key;
    int mode = 0;  // unused
    std::string note;
    std::string url;          // the installer's address: HTTPS only
    std::string md5;          // its MD5 digest, 32 hexadecimal digits: nothing runs unchecked
    int downloadRetries = 2;  // further attempts after a failed download
    int keepPackage = 1;      // whether the downloaded installer stays after the setup
    std::string setupArgs;    // the installer's arguments, separated by white space
    std::string reserved;
};

struct SetupProxyRes {
    std::string key;
};

struct ProgressRes {
    int stage = kStageQueued;
    int result = kResultRunning;
    // How much of the installer has been downloaded, 0 to 100; it never goes down. 100 only once
    // the download is complete and its MD5 digest matched; it stays 0 while the server has not
    // told the size.
    int percent = 0;
};

struct ErrorRes {
    int code = kErrorNone;
    std::string message;
};

// The update library: downloads an installer over HTTPS into a folder of its own, checks its MD5
// digest, and runs it with the task's arguments as an argument vector (never through a shell),
// one task per thread. Progress tells where a task stands. Destroying the library stops the
// downloads and waits for its threads; an installer that runs keeps running.
// A task's folder goes when the task ends, before its result is told, unless it holds what is
// still needed: an installer that still runs, or one the task was asked to keep.
class LibZintuUpdate3 {
public:
    static constexpr std::uint64_t kMaxInstallerBytes = 512ull * 1024 * 1024;

    struct Options {
        std::string folder;  // each task's installer goes into <folder>/<key>/
        std::chrono::milliseconds setupTimeout{std::chrono::minutes(10)};  // then it is ended
        std::uint64_t maxInstallerBytes = kMaxInstallerBytes;  // a larger one is refused
    };

    explicit LibZintuUpdate3(Options options);
    ~LibZintuUpdate3();
    LibZintuUpdate3(const LibZintuUpdate3&) = delete;
    LibZintuUpdate3& operator=(const LibZintuUpdate3&) = delete;

    // Accepts the task and starts it in the background; false, with the reason in error, when the
    // request is not one it can run.
    bool SetupProxy(const SetupProxyReq& request, SetupProxyRes& response, ErrorRes& error);
    // Where the task stands; false, with the reason in error, for an unknown key. A failed task
    // gives true with result kResultFailure and its error.
    bool Progress(const ProgressReq& request, ProgressRes& response, ErrorRes& error);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ZintuUpdate3
