#include "button/application_path_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "vorn/process/session_user.h"
#include "vorn/test_support/temp_folder.h"

namespace {

using libs::button::RefuseApplicationPath;

constexpr uid_t kOwner = 4242;  // owns the folder "theirs" and the program in it
constexpr uid_t kOther = 4343;  // another account

// Every symbolic link met while the path is resolved, in the path or inside a link's target,
// must lead to something of the link's own owner or of root; the last name alone is not enough.
// The owner of "theirs" looks, whose own program a press would start.
TEST(ApplicationPathCheck, EveryLinkAlongThePathFollowsTheOwnerRule) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files and links to other accounts needs root";
    }
    Vorn::Testing::TempFolder folder("application-path");
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    const auto path = [&](const std::string& relative) { return folder.Path(relative); };
    const auto link = [&](const std::string& target, const std::string& name, uid_t owner) {
        folder.Link(target, name);
        ASSERT_EQ(lchown(path(name).c_str(), owner, owner), 0) << name;
    };
    folder.Write("theirs/tool", "#!/bin/sh\n");
    folder.Write("mine/app", "#!/bin/sh\n");
    ASSERT_EQ(chmod(path("theirs/tool").c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("mine/app").c_str(), 0755), 0);
    for (const char* owned : {"theirs", "theirs/tool"}) {
        ASSERT_EQ(chown(path(owned).c_str(), kOwner, kOwner), 0);
    }
    link(path("theirs"), "via", kOther);     // another account's link to the folder
    link(path("theirs"), "own", kOwner);     // the folder owner's link to it
    link(path("theirs"), "rooted", 0);       // root's link to another account's folder
    link("../mine", "theirs/back", kOwner);  // a relative link inside the folder, to root's
    link(path("via/tool"), "hop", kOwner);   // leads to the owner's program, through "via"
    link(path("loop"), "loop", 0);

    const struct {
        std::string path;
        bool kept;
    } cases[] = {
        {path("theirs/tool"), true},  {path("own/tool"), true},
        {path("own/back/app"), true}, {path("own/../mine/app"), true},
        {path("via/tool"), false},    {path("via/../mine/app"), false},
        {path("rooted/tool"), false}, {path("hop"), false},
        {path("loop"), false},        {"/bin/sh", true},  // links of root all the way
    };
    Vorn::Processes::SessionUser owner;
    owner.uid = kOwner;
    owner.gid = kOwner;
    for (const auto& test : cases) {
        const std::string refused = RefuseApplicationPath(owner, test.path);
        EXPECT_EQ(refused.empty(), test.kept) << test.path << ": " << refused;
    }
}

}  // namespace
