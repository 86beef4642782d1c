// The application picker and the folder it starts in, on the test program's private X server
// (helper_types_test.cpp makes the widget application), without a window manager.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <optional>
#include <string>

#include "bridge/application_picker.h"
#include "bridge/desktop_folder.h"
#include "process_until.h"
#include "vorn/test_support/temp_folder.h"

namespace {

// A home folder of the test's own, with its configuration folder in it, for the test's length.
class OwnHome : public ::testing::Test {
protected:
    // Both variables are kept before either is changed. XDG_CONFIG_HOME is unset because it would
    // take precedence over $HOME/.config, where these tests write user-dirs.dirs.
    void SetUp() override {
        Keep("HOME");
        Keep("XDG_CONFIG_HOME");
        setenv("HOME", home_.Root().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        // A variable that was not set before is removed again, which differs from leaving it set
        // to an empty text.
        for (const auto& [name, value] : kept_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Must run before the variable is changed. The value is copied into a string, since the
    // pointer from getenv may not outlast a later setenv; nullopt records that it was not set.
    void Keep(const std::string& name) {
        const char* value = getenv(name.c_str());
        kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    QString Home(const std::string& relative = "") const {
        return QString::fromStdString(relative.empty() ? home_.Root() : home_.Path(relative));
    }

    Vorn::Testing::TempFolder home_{"vellix-picker-home"};
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

using DesktopFolderTest = OwnHome;

TEST_F(DesktopFolderTest, TheDesktopTheUserDirsNameWhenItExistsElseHome) {
    struct Case {
        const char* name;
        const char* userDirs;  // null: no user-dirs.dirs
        const char* made;      // a folder made below home, or null
        std::string expected;  // below home; empty: home itself
    };
    // The second row makes ~/Desktop although the file names another folder: a named folder that
    // is missing leads to home itself, not to ~/Desktop. That fallback counts only when nothing is
    // named, as in the third row.
    const Case cases[] = {
        {"named and there", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "桌面", "桌面"},
        {"named but missing", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "Desktop", ""},
        {"not named, ~/Desktop there", nullptr, "Desktop", "Desktop"},
        {"not named, no ~/Desktop", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a home of its own, so a folder made for one row cannot be found by the
        // next. TearDown still restores the HOME kept in SetUp.
        Vorn::Testing::TempFolder home("vellix-desktop-home");
        setenv("HOME", home.Root().c_str(), 1);
        if (c.userDirs != nullptr)
            home.Write(".config/user-dirs.dirs", c.userDirs);
        if (c.made != nullptr)
            home.MakeFolders(c.made);
        const std::string expected = c.expected.empty() ? home.Root() : home.Path(c.expected);
        EXPECT_EQ(DesktopFolderOrHome().toStdString(), expected);
    }
}

class ApplicationPickerTest : public OwnHome {
protected:
    // The base SetUp comes first, because the files go into the home it puts in place. The window
    // must be on the screen before a test opens the picker, as the dialog is later measured
    // against its position.
    void SetUp() override {
        OwnHome::SetUp();
        home_.Write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
        home_.Write("桌面/讲义.pdf", "%PDF");
        main_.setGeometry(300, 200, 940, 620);
        main_.show();
        ASSERT_TRUE(ProcessUntil([&] { return main_.isExposed(); }));
        picker_.setTitle("选择应用程序");
        picker_.setNameFilters({"应用程序和文档 (*)"});
    }
    void TearDown() override {
        // The dialog has to be gone before the environment is restored and the window destroyed,
        // and closing may need a few turns of the event loop.
        picker_.close();
        ProcessUntil([&] { return Shown() == nullptr; });
        OwnHome::TearDown();
    }
    // The picker's dialog while it shows.
    static QFileDialog* Shown() {
        // Found by type among all top-level widgets; a dialog that exists but is hidden does not
        // count, so null means that none shows.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    static QPushButton* Button(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
        auto* box = dialog.findChild<QDialogButtonBox*>();
        return box != nullptr ? box->button(which) : nullptr;
    }
    // A missing button gives an empty text, so the expectation fails with a message instead of the
    // test crashing on a null pointer.
    static QString ButtonText(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
        QPushButton* button = Button(dialog, which);
        return button != nullptr ? button->text() : QString();
    }

    // Declared before picker_, so the window is destroyed after it.
    QWindow main_;
    ApplicationPicker picker_;
};

TEST_F(ApplicationPickerTest, AChineseFileDialogCentredOverTheWindowOnTheDesktopFolder) {
    QSignalSpy visible(&picker_, &ApplicationPicker::visibleChanged);
    picker_.open(&main_);
    QFileDialog* dialog = nullptr;
    // The condition itself stores the pointer, so dialog is set as soon as the wait succeeds.
    ASSERT_TRUE(ProcessUntil([&] { return (dialog = Shown()) != nullptr; }));
    EXPECT_TRUE(picker_.visible());
    EXPECT_EQ(visible.count(), 1);

    EXPECT_EQ(dialog->windowTitle(), "选择应用程序");
    EXPECT_EQ(dialog->directory().absolutePath(), Home("桌面"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{"应用程序和文档 (*)"});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // The text is searched, not compared whole, since a button may also carry a shortcut mark such
    // as (&O).
    EXPECT_TRUE(ButtonText(*dialog, QDialogButtonBox::Open).contains("打开"))
        << ButtonText(*dialog, QDialogButtonBox::Open).toStdString();
    EXPECT_TRUE(ButtonText(*dialog, QDialogButtonBox::Cancel).contains("取消"))
        << ButtonText(*dialog, QDialogButtonBox::Cancel).toStdString();

    // It belongs to the window and blocks it alone.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), &main_);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->size(), QSize(ApplicationPicker::kWidth, ApplicationPicker::kHeight));
    // Centres are whole pixels: the window spans x 300 to 1239 and y 200 to 819, so its centre
    // 769.5, 509.5 becomes 769, 509. The limit of 2 leaves one pixel on each axis for such
    // rounding.
    const QPoint offCentre = dialog->frameGeometry().center() - main_.frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2)
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();

    // A second open only brings it forward.
    picker_.open(&main_);
    EXPECT_EQ(Shown(), dialog);
    EXPECT_EQ(visible.count(), 1);
}

TEST_F(ApplicationPickerTest, TellsTheChosenPathOrTheCancelAndGoes) {
    QSignalSpy accepted(&picker_, &ApplicationPicker::accepted);
    QSignalSpy rejected(&picker_, &ApplicationPicker::rejected);

    picker_.open(&main_);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(ProcessUntil([&] { return (dialog = Shown()) != nullptr; }));
    // The user types the name of a file on the desktop.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    // The name is the one Qt gives the edit field inside its own widget dialog.
    ASSERT_NE(name, nullptr);
    name->setText("讲义.pdf");
    QPushButton* open = Button(*dialog, QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    // A click on a disabled button does nothing, so the test waits until the dialog has taken in
    // the typed name.
    ASSERT_TRUE(ProcessUntil([&] { return open->isEnabled(); }));
    open->click();
    ASSERT_TRUE(ProcessUntil([&] { return !picker_.visible(); })) << "the dialog stays";
    ASSERT_EQ(accepted.count(), 1);
    // Only the bare file name was typed; the full path shows that it was resolved against the
    // desktop folder.
    EXPECT_EQ(accepted[0][0].toString(), Home("桌面/讲义.pdf"));
    EXPECT_EQ(rejected.count(), 0);

    // The same picker opens again after a choice. Closing it counts as a cancel, and the accepted
    // count stays at the 1 from the first round.
    picker_.open(&main_);
    ASSERT_TRUE(ProcessUntil([&] { return Shown() != nullptr; }));
    picker_.close();
    ASSERT_TRUE(ProcessUntil([&] { return !picker_.visible(); }));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(accepted.count(), 1);
}

}  // namespace
