#include "button/qx1button_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "button/button_service_parts.h"
#include "button/fake_server.h"
#include "libs/common/pen/pen_qx1_func.h"
#include "pen/qx1_button_receiver.h"
#include "receiver/fake_links.h"
#include "vorn/desktop/desktop_helper.h"
#include "vorn/system/scope_guard.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/quiet_display.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using libs::button::ButtonService;
using nlohmann::json;

struct TestManager : QX1ButtonManager {
    using QX1ButtonManager::Initialize;
    using QX1ButtonManager::QX1ButtonManager;
};

json Entry(int index, const std::string& name, const char* intent) {
    json function = {{"index", index}, {"name", name}};
    if (intent) {
        function["intent"] = intent;
    }
    return {{"function", function}};
}

// The desktop's user is this test's own account unless the test names another; a test may also
// name the users that the next questions find, one a question, the last staying.
struct QX1ButtonManagerFixture : ::testing::Test, ButtonServiceParts {
    QX1ButtonManagerFixture()
        : ButtonServiceParts([this] {
              if (!nextDesktopUsers.empty()) {
                  desktopUser = nextDesktopUsers.front();
                  nextDesktopUsers.pop_front();
              }
              return Vorn::Processes::DescribeUser(desktopUser, {});
          }) {
        setenv("APPDATA", folder.Root().c_str(), 1);
        Vorn::MemoryConfiguration unused;
        manager->Initialize(unused);
    }
    ~QX1ButtonManagerFixture() override { unsetenv("APPDATA"); }

    std::string File() const { return Vorn::Testing::ReadText(manager->ConfigPath()); }
    json LastList() {
        const auto pushes = server.Pushes("/qx1/buttonFunction/list");
        return pushes.empty() ? json() : pushes.back();
    }

    // Read by the presses' thread too.
    std::atomic<uid_t> desktopUser{getuid()};
    std::deque<uid_t> nextDesktopUsers;
    Vorn::Testing::TempFolder folder{"qx1-manager"};
    FakeServer server;
    std::shared_ptr<ButtonService> buttons = std::make_shared<ButtonService>(parts);
    std::unique_ptr<TestManager> manager =
        std::make_unique<TestManager>(buttons, [this] { return &server; });
};

TEST_F(QX1ButtonManagerFixture, ANewClientMakesEveryClientGetTheDefaultList) {
    EXPECT_EQ(manager->ConfigPath(), folder.Path("VellixService/button_config.json"));
    server.Connect();
    const json expected = {
        {"pressShort", {Entry(0, "播放/退出PPT", ""), Entry(1, "打开应用", "open_dialog_filter")}},
        {"pressLong", {Entry(0, "启动/退出批注", ""), Entry(1, "打开应用", "open_dialog_filter")}},
        {"pressShortSelectedIndex", 0},
        {"pressLongSelectedIndex", 0}};
    EXPECT_EQ(LastList(), expected);
    EXPECT_EQ(buttons->GetPressFunction(ButtonService::kShortPress), 7);
    EXPECT_EQ(buttons->GetPressFunction(ButtonService::kLongPress), 6);
}

TEST_F(QX1ButtonManagerFixture, AnAcceptedPathLabelsTheEntryAndRunsTheApplication) {
    Vorn::Testing::TempFolder tools("qx1-app");
    const std::string program = tools.Path("app");
    Vorn::Testing::WriteText(program, "#!/bin/sh\n");
    chmod(program.c_str(), 0755);
    const struct {
        std::string path;
        std::string label;
    } cases[] = {{program, "打开app"}, {"", "打开应用"}};
    for (const auto& test : cases) {
        const json reply =
            server.Post("/api/v1/buttonFunction/path",
                        json{{"name", "pressShort"}, {"index", 1}, {"path", test.path}}.dump());
        EXPECT_EQ(reply, (json{{"code", "000000"}, {"message", ""}, {"data", nullptr}}));
        EXPECT_EQ(server.lastResponse.headers["x-auth-traceid"], "") << "accepted: no trace id";
        EXPECT_EQ(LastList()["pressShort"][1], Entry(1, test.label, nullptr)) << test.path;
        EXPECT_EQ(LastList()["pressShortSelectedIndex"], 1);
        EXPECT_EQ(buttons->GetPressFunction(ButtonService::kShortPress), 8);
        EXPECT_NE(File().find(R"("appPath":")" + test.path + "\""), std::string::npos);
    }
}

// Every refusal changes nothing: the file is rewritten as it was, the list is pushed again and
// the presses keep their functions.
TEST_F(QX1ButtonManagerFixture, RefusedRequestsAnswerTheirCodeAndChangeNothing) {
    Vorn::Testing::TempFolder other("qx1-other");
    const std::string document = other.Path("notes");  // no extension, not executable
    Vorn::Testing::WriteText(document, "text");
    const std::string before = File();
    const struct {
        const char* route;
        std::string body;
        const char* code;
    } cases[] = {
        {"switch", "[]", "00000002"},
        {"switch", R"({"name":"pressMiddle","index":0})", "00000003"},
        {"switch", R"({"name":"pressShort","index":2})", "00000004"},
        {"switch", R"({"name":"pressLong","index":-1})", "00000004"},
        {"path", "7", "00000002"},
        {"path", R"({"name":"pressLong","index":5,"path":""})", "00000004"},
        {"path", R"({"name":"pressShort","index":1,"path":"bin/app"})", "00000005"},
        {"path", R"({"name":"pressShort","index":1,"path":"/bin/sh\nx"})", "00000005"},
        {"path", R"({"name":"pressShort","index":1,"path":"/nonexistent/app"})", "00000005"},
        {"path", R"({"name":"pressShort","index":1,"path":"/tmp"})", "00000005"},
        {"path", json{{"name", "pressShort"}, {"index", 1}, {"path", document}}.dump(), "00000005"},
    };
    for (const auto& test : cases) {
        server.ClearPushes();
        const json reply =
            server.Post(std::string("/api/v1/buttonFunction/") + test.route, test.body);
        EXPECT_EQ(reply["code"], test.code) << test.body;
        EXPECT_EQ(reply["message"], "ilegal param") << test.body;
        EXPECT_EQ(server.lastResponse.headers["x-auth-traceid"], "TRACE");
        EXPECT_EQ(File(), before) << test.body;
        EXPECT_EQ(server.Pushes("/qx1/buttonFunction/list").size(), 1u) << test.body;
    }
    EXPECT_EQ(buttons->GetPressFunction(ButtonService::kShortPress), 7);
}

TEST_F(QX1ButtonManagerFixture, BodiesOfTheWrongShapeLeaveTheHandlerBeforeAnythingChanges) {
    const std::string before = File();
    for (const char* body : {"{", R"({"name":1,"index":0})", R"({"name":"pressShort","index":"1"})",
                             R"({"index":1})", R"({"name":"pressShort"})"}) {
        EXPECT_ANY_THROW(server.Post("/api/v1/buttonFunction/switch", body)) << body;
    }
    EXPECT_ANY_THROW(
        server.Post("/api/v1/buttonFunction/path", R"({"name":"pressShort","index":1,"path":3})"));
    EXPECT_EQ(File(), before);
}

TEST_F(QX1ButtonManagerFixture, ASaveThatFailsIsReportedInsteadOfSuccess) {
    std::filesystem::remove_all(folder.Path("VellixService"));
    const json reply =
        server.Post("/api/v1/buttonFunction/switch", R"({"name":"pressShort","index":1.7})");
    EXPECT_EQ(reply["code"], QX1ButtonManager::kSaveFailed);
    EXPECT_EQ(LastList()["pressShortSelectedIndex"], 1);
}

TEST_F(QX1ButtonManagerFixture, OnlyAConnectedQX1PenAndTheUpdateRoutePushTheList) {
    const struct {
        bool connected;
        int from;
        std::size_t pushes;
    } cases[] = {{true, 1, 1}, {true, 3, 1}, {true, 0, 0}, {true, 2, 0}, {false, 1, 0}};
    auto receiver = manager->GetReceiver().lock();
    for (const auto& test : cases) {
        server.ClearPushes();
        const auto payload = app::testing::ConnectionPayload(test.connected, test.from);
        receiver->Receive(payload.data(), payload.size());
        EXPECT_EQ(server.Pushes("/qx1/buttonFunction/list").size(), test.pushes) << test.from;
    }
    server.ClearPushes();
    EXPECT_EQ(server.Post("/api/v1/buttonFunction/update", "not even JSON"), json());
    EXPECT_EQ(server.Pushes("/qx1/buttonFunction/list").size(), 1u);
}

// A link to a program is followed only when the program belongs to the link's owner or to root,
// so that nobody's link makes the service keep another user's file.
TEST_F(QX1ButtonManagerFixture, ALinkToAnotherUsersProgramIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    Vorn::Testing::TempFolder other("qx1-link");
    ASSERT_EQ(chmod(other.Root().c_str(), 0755), 0);
    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    if (!account) {
        GTEST_SKIP() << "no throwaway account: " << whyNot;
    }
    const std::string program = other.Path("tool");
    Vorn::Testing::WriteText(program, "#!/bin/sh\n");
    chmod(program.c_str(), 0755);
    other.Link(program, "link");
    const std::string link = other.Path("link");
    const auto post = [this, &link] {
        return server.Post("/api/v1/buttonFunction/path",
                           json{{"name", "pressLong"}, {"index", 1}, {"path", link}}.dump());
    };
    const struct {
        uid_t programOwner;
        const char* code;
    } cases[] = {{0, "000000"}, {account->Uid(), "00000005"}};
    for (const auto& test : cases) {
        ASSERT_EQ(chown(program.c_str(), test.programOwner, account->Gid()), 0);
        EXPECT_EQ(post()["code"], test.code) << test.programOwner;
    }
    ASSERT_EQ(lchown(link.c_str(), account->Uid(), account->Gid()), 0);
    desktopUser = account->Uid();
    EXPECT_EQ(post()["code"], "000000") << "the program's owner made the link";
}

// A path is looked at with the rights of the desktop's user, whose program it would be: a name in
// a folder the user may not search is answered as a missing one, whether it is there or not,
// and the user's own program is kept.
TEST_F(QX1ButtonManagerFixture, APathIsLookedAtWithTheDesktopUsersRights) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "another account's view needs root";
    }
    Vorn::Testing::TempFolder homes("qx1-homes");
    ASSERT_EQ(chmod(homes.Root().c_str(), 0755), 0);
    const std::string home = homes.Path("user");
    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot, home);
    if (!account) {
        GTEST_SKIP() << "no throwaway account: " << whyNot;
    }
    const std::string program = home + "/bin/app";
    std::filesystem::create_directories(home + "/bin");
    Vorn::Testing::WriteText(program, "#!/bin/sh\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    for (const std::string& owned : {home, home + "/bin", program}) {
        ASSERT_EQ(chown(owned.c_str(), account->Uid(), account->Gid()), 0) << owned;
    }
    Vorn::Testing::TempFolder hidden("qx1-hidden");  // root's, mode 0700
    Vorn::Testing::WriteText(hidden.Path("secret.txt"), "root's");
    desktopUser = account->Uid();

    const auto post = [this](const std::string& path) {
        return server.Post("/api/v1/buttonFunction/path",
                           json{{"name", "pressShort"}, {"index", 1}, {"path", path}}.dump());
    };
    const json there = post(hidden.Path("secret.txt"));
    const json missing = post(hidden.Path("missing.txt"));
    EXPECT_EQ(there["code"], QX1ButtonManager::kPathRefused);
    EXPECT_EQ(there, missing);
    EXPECT_EQ(post(program)["code"], "000000");
    EXPECT_NE(File().find(R"("appPath":")" + program + "\""), std::string::npos);
}

// A path request is carried out for the account that sent it. Two accounts take turns at the
// desktop; the first sends the path of a program in the second's private folder (0700), or of
// its own. Whoever has the desktop when the request comes, or takes it while the path is looked
// at, the first's request is refused unless it had the desktop throughout, and never keeps the
// second's private path; root's request chooses for whoever has the desktop.
TEST_F(QX1ButtonManagerFixture, APathRequestIsCarriedOutForTheAccountThatSentIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "accounts of their own need root";
    }
    Vorn::Testing::TempFolder homes("qx1-senders");
    ASSERT_EQ(chmod(homes.Root().c_str(), 0755), 0);
    std::string whyNot;
    const auto sender = Vorn::Testing::ThrowawayAccount::Create(whyNot, homes.Path("a"));
    const auto other = Vorn::Testing::ThrowawayAccount::Create(whyNot, homes.Path("b"));
    if (!sender || !other) {
        GTEST_SKIP() << "no throwaway accounts: " << whyNot;
    }
    const uid_t a = sender->Uid();
    const uid_t b = other->Uid();
    const struct {
        const char* path;
        bool folder;
        uid_t owner;
        mode_t mode;
    } entries[] = {{"a", true, a, 0755},
                   {"a/app", false, a, 0755},
                   {"b", true, b, 0755},
                   {"b/priv", true, b, 0700},
                   {"b/priv/tool", false, b, 0755}};
    for (const auto& entry : entries) {
        if (entry.folder) {
            homes.MakeFolders(entry.path);
        } else {
            Vorn::Testing::WriteText(homes.Path(entry.path), "#!/bin/sh\n");
        }
        ASSERT_EQ(chown(homes.Path(entry.path).c_str(), entry.owner, entry.owner), 0);
        ASSERT_EQ(chmod(homes.Path(entry.path).c_str(), entry.mode), 0);
    }
    const std::string own = homes.Path("a/app");
    const std::string hidden = homes.Path("b/priv/tool");

    const struct {
        uid_t from;
        std::deque<uid_t> desktop;  // the desktop's user at each question of the route's
        const std::string& path;
        const char* code;
    } cases[] = {
        {a, {b}, hidden, "00000005"},     // the other's desktop when the request comes
        {a, {a}, hidden, "00000005"},     // looked at with the sender's rights
        {a, {b}, own, "00000005"},        // the sender has the desktop no more
        {a, {a, b}, own, "00000005"},     // the other takes the desktop while it is looked at
        {a, {b, a}, hidden, "00000005"},  // ... and gives it back
        {a, {a}, own, "000000"},          // the sender's own program, at its own desktop
        {0, {b}, hidden, "000000"},       // root chooses for the desktop's user
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path + " from uid " + std::to_string(test.from));
        nextDesktopUsers = test.desktop;
        desktopUser = test.desktop.back();
        const json reply = server.Post(
            "/api/v1/buttonFunction/path",
            json{{"name", "pressShort"}, {"index", 1}, {"path", test.path}}.dump(), test.from);
        EXPECT_EQ(reply["code"], test.code);
        const bool kept = File().find(R"("appPath":")" + hidden + "\"") != std::string::npos;
        EXPECT_EQ(kept, test.from == 0) << "the other's private path is kept";
    }
}

// Frames handed to a QX1 receiver, as its transport would, and carried out: its end waits for
// the presses it took.
void CarryOut(const std::shared_ptr<ButtonService>& buttons,
              const std::vector<std::shared_ptr<libs::common::object::Object>>& frames) {
    app::pen::QX1ButtonReceiver receiver(buttons);
    for (const auto& frame : frames) {
        receiver.OnRecvData(frame);
    }
}

// The QX1 pen's click and hold reach the presses the configuration chose; once the button
// service is gone they are dropped.
TEST_F(QX1ButtonManagerFixture, TheQX1ReceiverTurnsFramesIntoPresses) {
    server.Post("/api/v1/buttonFunction/path", R"({"name":"pressLong","index":1,"path":""})");
    CarryOut(buttons, {libs::common::pen::PenQX1FuncClick::Create()});
    EXPECT_TRUE(parts.ppt->IsActive()) << "short press: slide show";
    CarryOut(buttons, {libs::common::pen::PenQX1FuncPress::Create()});
    EXPECT_EQ(toasts, std::vector<std::string>{"当前路径下无法找到设置的应用，请重新配置"});
    CarryOut(buttons, {libs::common::pen::PenQX1FuncClick::Create()});
    EXPECT_FALSE(parts.ppt->IsActive());

    manager.reset();
    std::weak_ptr<ButtonService> gone = buttons;
    app::pen::QX1ButtonReceiver receiver(gone.lock());
    buttons.reset();
    receiver.OnRecvData(libs::common::pen::PenQX1FuncClick::Create());
    EXPECT_FALSE(parts.ppt->IsActive());
}

// The pen's reader takes a press by asking whose the desktop is, never for that session's
// environment (logind's session, its leader's variables, the account database), which only the
// press's own thread reads as it carries the press out.
TEST(QX1PressTaking, TheReaderAsksWhoseTheDesktopIsAndNoMore) {
    std::mutex mutex;
    std::set<std::thread::id> askedWhose;
    std::set<std::thread::id> askedForTheSession;
    const auto record = [&mutex](std::set<std::thread::id>& threads) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    ButtonServiceParts parts(std::make_shared<libs::button::SessionPrograms>(
        [&] {
            record(askedForTheSession);
            return Vorn::Processes::DescribeUser(getuid(), {});
        },
        [&]() -> std::optional<uid_t> {
            record(askedWhose);
            return getuid();
        }));
    auto buttons = std::make_shared<ButtonService>(parts.parts);
    ASSERT_TRUE(buttons->SetPressFunction(ButtonService::kShortPress, ButtonService::kApplication));
    buttons->SetApplicationPath("/nonexistent/program", "");

    CarryOut(buttons, {libs::common::pen::PenQX1FuncClick::Create()});
    EXPECT_EQ(parts.toasts, std::vector<std::string>{"当前路径下无法找到设置的应用，请重新配置"});

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(askedWhose.count(std::this_thread::get_id()), 1u) << "the press was not taken here";
    EXPECT_EQ(askedForTheSession.count(std::this_thread::get_id()), 0u)
        << "the reader read the session's environment";
}

// A press is carried out for the desktop's user it was pressed for, with the function of its
// moment, or not at all. The slide show's click waits on a display that never answers; the
// hold taken meanwhile, for the same user, is dropped once the desktop is another user's by its
// turn. A hold of the next user's runs for that user.
TEST_F(QX1ButtonManagerFixture, APressIsCarriedOutForTheUserItWasTakenFor) {
    Vorn::Testing::QuietDisplay stalled;
    ASSERT_FALSE(stalled.Name().empty());
    // The desktop helper serves the user whose desktop it is, on the stalled display.
    Vorn::Processes::SetSessionUserLookup([this, display = stalled.Name()] {
        return Vorn::Processes::DescribeUser(desktopUser, {"DISPLAY=" + display});
    });
    const Vorn::ScopeGuard nobodyAfter([] {
        Vorn::Desktop::DesktopHelper::Shared().Stop();
        Vorn::Processes::SetSessionUserLookup(
            [] { return std::optional<Vorn::Processes::SessionUser>(); });
    });
    server.Post("/api/v1/buttonFunction/path", R"({"name":"pressLong","index":1,"path":""})");
    constexpr uid_t kNextUser = 65534;  // nobody
    ASSERT_TRUE(Vorn::Processes::DescribeUser(kNextUser, {}));
    {
        app::pen::QX1ButtonReceiver receiver(buttons);
        std::thread reader([&] {
            receiver.OnRecvData(libs::common::pen::PenQX1FuncClick::Create());
            receiver.OnRecvData(libs::common::pen::PenQX1FuncPress::Create());
        });
        EXPECT_TRUE(Vorn::Testing::Eventually([&] { return stalled.Connections() >= 1; }));
        desktopUser = kNextUser;
        reader.join();
    }
    EXPECT_EQ(toasts, std::vector<std::string>{}) << "the last user's hold ran";
    CarryOut(buttons, {libs::common::pen::PenQX1FuncPress::Create()});
    EXPECT_EQ(toasts, std::vector<std::string>{"当前路径下无法找到设置的应用，请重新配置"});
}

}  // namespace
