#pragma once

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace libs::upgrade {

// The service program's own version and what the update server last said about a newer one.
// The last answer is read by the local interface's threads while a check may replace it, so it
// is guarded.
class VersionInfo {
public:
    // One answer of the update server.
    struct Answer {
        bool hasUpdate = false;
        std::string targetVersionCode;
        std::string downloadUrl;
        std::string fileMd5;
        std::string name;
    };

    // `appKey` identifies the program to the server; the local version is the running program's
    // product version.
    explicit VersionInfo(std::string appKey);
    VersionInfo(std::string appKey, std::string localVersion);

    // Asks the server at `url` and, on a usable answer, replaces the last one. A failed request,
    // an answer that is not JSON or null, or an update announcement that cannot be acted on keeps
    // the last answer and marks the check as failed. Blocks for one request.
    void RequestPivoVersionInfo(const std::string& url);

    // The answer that a JSON value gives; nothing when it announces an update whose texts are
    // missing or malformed (see ReadUpdateTexts).
    static std::optional<Answer> ParsePivoVersion(const nlohmann::json& value);

    std::string GetLocalVersion() const { return localVersion_; }
    std::string GetLatestVersion() const;
    std::string GetDownloadUrl() const;
    std::string GetFileMd5() const;
    bool HasUpdate() const;
    // The whole last answer at once, for a caller that acts on several of its members.
    Answer GetAnswer() const;
    // Whether the latest check got no usable answer: the user must not be told that the program
    // is up to date then. False before the first check.
    bool LastCheckFailed() const;

private:
    // One request to the server; nothing when it gives no usable answer (logged).
    std::optional<Answer> FetchAnswer(const std::string& url) const;

    const std::string appKey_;
    const std::string localVersion_;
    mutable std::mutex mutex_;
    Answer answer_;
    bool lastCheckFailed_ = false;
};

}  // namespace libs::upgrade
