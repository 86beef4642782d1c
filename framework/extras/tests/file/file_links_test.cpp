/*
 * Checks link creation, link detection and final-path lookup against real entries in a temporary
 * folder. The tests build their own folders, make links with CreateDirectoryLink and then ask
 * IsReparsePoint or GetFinalPath about them. Expected paths below the folder start at its resolved
 * root, because a final path has no link left in it, not even one above the folder. Special files
 * are looked up in a child process, so that a blocking call cannot stop the run.
 */
#include "vorn/extras/file/file_links.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vorn/test_support/temp_folder.h"

namespace Vorn {
namespace {

// The temporary folder may itself lie below a link (/tmp on some systems): compare with the
// folder's own final form.
std::string RealRoot(const Testing::TempFolder& folder) {
    // With a null buffer realpath allocates the result itself, so it is released with free, which
    // also accepts the null of a failure. A failure gives an empty root, and the path comparisons
    // built on it then fail.
    char* resolved = ::realpath(folder.Root().c_str(), nullptr);
    std::string root = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return root;
}

// GetFinalPath's answer, asked in a child process that the alarm ends after 5 s, so that a call
// that waits for ever shows as "hung" instead of stopping the test.
std::string FinalPathWithin5Seconds(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(5);
        // The alarm has no handler here, so SIGALRM kills the child if this call blocks, and the
        // pipe closes without an answer.
        const auto [error, finalPath] = GetFinalPath(path);
        const std::string answer =
            finalPath ? *finalPath : "error " + std::to_string(error.value());
        // _exit ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited from the test process.
        const ssize_t written = ::write(channel[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has closed its write end, so the child's is the last one and the loop ends when
    // the child does. Were it still open, read would wait for ever.
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only death by SIGALRM counts as hung. A child that ended in another way gives what it had
    // written, which may be nothing.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "hung" : answer;
}

TEST(FileLinks, DirectoryLinkResolvesToItsTarget) {
    Testing::TempFolder folder;
    folder.MakeFolders("target/inner");
    folder.Write("target/inner/file.txt", "x");
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("link"), folder.Path("target")));
    EXPECT_TRUE(IsReparsePoint(folder.Path("link")));

    const std::string root = RealRoot(folder);
    struct Case {
        std::string path;
        std::string expected;
    };
    // In the third path the link becomes target and "inner/.." cancels out, which leaves
    // target/inner/file.txt.
    const Case cases[] = {
        {folder.Path("link"), root + "/target"},
        {folder.Path("link/inner"), root + "/target/inner"},
        {folder.Path("link/inner/../inner/file.txt"), root + "/target/inner/file.txt"},
    };
    for (const auto& c : cases) {
        const auto [error, path] = GetFinalPath(c.path);
        EXPECT_FALSE(error) << c.path;
        ASSERT_TRUE(path) << c.path;
        EXPECT_EQ(*path, c.expected);
    }
}

// A FIFO without a writer, a socket and a device are named at once, like any file; a link to one
// resolves to it.
TEST(FileLinks, EveryKindOfFileGetsItsFinalPath) {
    Testing::TempFolder folder;
    const std::string root = RealRoot(folder);
    // A plain open of a FIFO for reading waits for a writer, and this one has none, so a lookup
    // that opened it that way would hang.
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.Path("socket");
    // Strictly less, because strcpy also writes the terminating zero into this fixed array.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("fifo-link"), folder.Path("fifo")));

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {folder.Path("fifo"), root + "/fifo"},
        {folder.Path("fifo-link"), root + "/fifo"},
        {folder.Path("socket"), root + "/socket"},
        {"/dev/null", "/dev/null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FinalPathWithin5Seconds(c.path), c.expected) << c.path;
    }
    ::close(listener);
}

TEST(FileLinks, OrdinaryEntriesAreNotLinks) {
    Testing::TempFolder folder;
    folder.Write("plain.txt", "x");
    folder.MakeFolders("dir");
    EXPECT_FALSE(IsReparsePoint(folder.Path("plain.txt")));
    EXPECT_FALSE(IsReparsePoint(folder.Path("dir")));
    // A missing entry is answered with false, like an ordinary one.
    EXPECT_FALSE(IsReparsePoint(folder.Path("missing")));
    // A link whose target is missing is still a link.
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("dangling"), folder.Path("nowhere")));
    EXPECT_TRUE(IsReparsePoint(folder.Path("dangling")));
}

TEST(FileLinks, FailuresReportTheSystemError) {
    Testing::TempFolder folder;
    folder.Write("plain.txt", "x");
    ASSERT_TRUE(CreateDirectoryLink(folder.Path("dangling"), folder.Path("nowhere")));
    // An existing entry is never replaced.
    EXPECT_FALSE(CreateDirectoryLink(folder.Path("plain.txt"), folder.Path("nowhere")));

    struct Case {
        std::string path;
        int error;
    };
    // The dangling link exists, but resolving it ends at a missing target, so it fails like a
    // missing entry. A path that goes on below a plain file gives ENOTDIR instead.
    const Case cases[] = {
        {folder.Path("missing"), ENOENT},
        {folder.Path("dangling"), ENOENT},
        {folder.Path("plain.txt/below"), ENOTDIR},
    };
    for (const auto& c : cases) {
        const auto [error, path] = GetFinalPath(c.path);
        EXPECT_EQ(error, std::error_code(c.error, std::system_category())) << c.path;
        EXPECT_FALSE(path) << c.path;
    }
}

}  // namespace
}  // namespace Vorn
