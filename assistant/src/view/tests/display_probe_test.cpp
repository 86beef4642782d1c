// The display probe against private X servers and a display nobody serves.
#include "view/display_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "desktop_rig/rig_process.h"

namespace {

// A display number no test server takes.
constexpr const char* kUnservedDisplay = ":65000";

// Sets an environment variable (nullptr: unsets it) for the life of the object.
class ScopedVariable {
public:
    // The old value is copied before Set runs, because the pointer getenv returns may no longer
    // hold once the variable is changed.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // A variable that was not set leaves old_ empty, so the destructor can tell it from one
        // set to "": the first is unset again, the second gets its empty text back.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
    // A copy would put the old value back a second time, at a moment of its own.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const char* value) {
        if (value == nullptr) {
            unsetenv(name_.c_str());
        } else {
            setenv(name_.c_str(), value, 1);
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

TEST(DisplayProbeTest, TheServersScreenSizeOverOneConnection) {
    struct Case {
        const char* screen;
        QSize size;
    };
    // With width and height exchanged between the cases, neither a fixed size nor swapped sides
    // can pass both.
    for (const Case& c :
         {Case{"1000x700x24", QSize(1000, 700)}, Case{"700x1000x24", QSize(700, 1000)}}) {
        SCOPED_TRACE(c.screen);
        DesktopRig::XvfbServer xvfb(c.screen);
        ASSERT_TRUE(xvfb.Running()) << xvfb.Problem();
        const DisplayFacts facts = ProbeX11Display(xvfb.Display().c_str());
        EXPECT_TRUE(facts.reachable);
        EXPECT_EQ(facts.primaryScreen, c.size);
    }
}

TEST(DisplayProbeTest, ADisplayNobodyServesIsUnreachable) {
    for (const char* name : {kUnservedDisplay, "", "not a display"}) {
        SCOPED_TRACE(name);
        const DisplayFacts facts = ProbeX11Display(name);
        EXPECT_FALSE(facts.reachable);
        EXPECT_EQ(facts.primaryScreen, std::nullopt);
    }
}

TEST(DisplayProbeTest, AskedOnItsOwnThreadOnlyWhenQtIsToUseX11) {
    DesktopRig::XvfbServer xvfb("900x600x24");
    ASSERT_TRUE(xvfb.Running()) << xvfb.Problem();
    struct Case {
        const char* platform;
        const char* display;
        bool reachable;
        std::optional<QSize> size;
    };
    const Case cases[] = {
        {nullptr, xvfb.Display().c_str(), true, QSize(900, 600)},
        {"", xvfb.Display().c_str(), true, QSize(900, 600)},
        {"xcb", xvfb.Display().c_str(), true, QSize(900, 600)},
        {"xcb", kUnservedDisplay, false, std::nullopt},
        {nullptr, nullptr, false, std::nullopt},
        // Another platform: the X server is not asked, whatever DISPLAY says.
        {"offscreen", kUnservedDisplay, true, std::nullopt},
        {"wayland", xvfb.Display().c_str(), true, std::nullopt},
    };
    for (const Case& c : cases) {
        // A null pointer cannot be appended to a std::string, so an unset variable is named in
        // words.
        SCOPED_TRACE(std::string(c.platform ? c.platform : "(unset)") + " on " +
                     (c.display ? c.display : "(unset)"));
        // Both variables are set before the probe is made, since its thread may read them at once.
        // Locals go in reverse order, so the probe is gone before either variable is put back.
        ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        ScopedVariable display("DISPLAY", c.display);
        DisplayProbe probe;
        const DisplayFacts facts = probe.Wait();
        EXPECT_EQ(facts.reachable, c.reachable);
        EXPECT_EQ(facts.primaryScreen, c.size);
        // A second Wait must give the same facts: the first does not use them up.
        const DisplayFacts again = probe.Wait();
        EXPECT_EQ(again.reachable, c.reachable);
        EXPECT_EQ(again.primaryScreen, c.size);
    }
    // A probe that goes without being asked still ends its thread first.
    ScopedVariable display("DISPLAY", xvfb.Display().c_str());
    // Declared last, so it is destroyed while DISPLAY still names the server and before xvfb goes.
    DisplayProbe unasked;
}

}  // namespace
