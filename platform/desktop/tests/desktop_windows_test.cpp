/*
 * Checks how windows are listed, activated and looked up by id, with another process as their
 * owner. The tests send that process text commands, read its replies line by line, and compare
 * them with what the desktop calls return. A window's id comes from its owner's reply, so each
 * window is mapped before it is asked about. The last test adds a second such process, which acts
 * as window manager.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop_fixture.h"
#include "vorn/desktop/window_actions.h"
#include "vorn/desktop/windows.h"
#include "vorn/test_support/eventually.h"

namespace {

class DesktopWindows : public DesktopTest {
protected:
    // The reply is "mapped " and the id in decimal; the prefix is 7 characters, so "mapped
    // 4194305" gives 4194305. Without a reply the result is 0, which is never a window's id, so
    // callers assert on it before going on.
    unsigned long MapWindow(const std::string& className, const std::string& title) {
        recorder_->WriteLine("map " + className + " " + title);
        const std::string line = recorder_->TakeLine("mapped ");
        return line.empty() ? 0 : std::stoul(line.substr(7));
    }
};

TEST_F(DesktopWindows, ListsWindowsWithOwnerClassAndTitle) {
    const unsigned long window = MapWindow("Notepadish", "Plan für heute");
    ASSERT_NE(window, 0u);
    const auto windows = Vorn::Desktop::ListWindows();
    // Looked up by id, since other windows, such as the recorder's main one, may be listed too.
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](const auto& info) { return info.id == window; });
    ASSERT_NE(found, windows.end());
    EXPECT_EQ(found->className, "Notepadish");
    EXPECT_EQ(found->title, "Plan für heute");
    EXPECT_EQ(found->pid, static_cast<uint32_t>(recorder_->Pid()));
    EXPECT_TRUE(found->visible);
    EXPECT_EQ(found->width, 100);
    EXPECT_EQ(found->height, 80);
}

TEST_F(DesktopWindows, ActivationGivesTheWindowTheFocus) {
    const unsigned long window = MapWindow("Second", "second window");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Vorn::Desktop::ActivateWindow(window));
    // The owner's own report that the focus arrived, independent of what GetActiveWindow says.
    EXPECT_EQ(recorder_->TakeLine("focus " + std::to_string(window)),
              "focus " + std::to_string(window));
    EXPECT_EQ(Vorn::Desktop::GetActiveWindow(), std::optional<unsigned long>(window));

    ASSERT_TRUE(Vorn::Desktop::ActivateWindow(RecorderWindow()));
    EXPECT_EQ(Vorn::Desktop::GetActiveWindow(), std::optional<unsigned long>(RecorderWindow()));
}

TEST_F(DesktopWindows, AWindowThatDoesNotExistIsNeitherActivatedNorThere) {
    EXPECT_FALSE(Vorn::Desktop::ActivateWindow(0x7ffffff));
    EXPECT_FALSE(Vorn::Desktop::WindowExists(0x7ffffff));
}

// With a window manager running, windows are its client list and activation is asked of it.
TEST_F(DesktopWindows, AWindowManagerIsAskedThroughItsHints) {
    DesktopRig::RigProcess manager({DesktopRig::RigProgram("vorn_x_recorder")},
                                   {"DISPLAY=" + server_->Display()});
    ASSERT_FALSE(manager.TakeLine("ready ").empty());
    // The manager must be ready before the window is mapped: X redirects map requests only once a
    // client has asked for them, and never that client's own.
    manager.WriteLine("wm");
    ASSERT_EQ(manager.TakeLine("wm "), "wm ready");
    // Mapped by another program: the request goes through the manager.
    const unsigned long managed = MapWindow("Managed", "managed window");
    ASSERT_NE(managed, 0u);

    // The manager lists the window once it has handled the map request, after "mapped" was said.
    std::vector<Vorn::Desktop::WindowInfo> windows;
    // A timeout is not checked here: the list then stays empty and the size assertion stops the
    // test before windows[0] is read.
    Vorn::Testing::Eventually([&] {
        windows = Vorn::Desktop::ListWindows();
        return !windows.empty();
    });
    ASSERT_EQ(windows.size(), 1u);  // the recording client's main window is not managed
    EXPECT_EQ(windows[0].id, managed);
    EXPECT_EQ(windows[0].className, "Managed");

    ASSERT_TRUE(Vorn::Desktop::ActivateWindow(managed));
    // Shows that the request reached the manager, not only that the focus moved.
    EXPECT_EQ(manager.TakeLine("activate "), "activate " + std::to_string(managed));
    EXPECT_EQ(Vorn::Desktop::GetActiveWindow(), std::optional<unsigned long>(managed));
}

}  // namespace
