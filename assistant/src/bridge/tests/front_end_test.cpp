/*
 * Drives a FrontEnd through the calls that stand for the service and those that stand for the
 * screens, and compares its state and the exact signals it emits. Make builds one over a temporary
 * INI file and a list of program arguments; EmissionLog is attached once the starting state is
 * reached, so it records only what the tested step causes. Expected lists follow the order in
 * which FrontEnd declares its signals, not the order in time. The last tests read the INI file
 * back, or block its place, to check saving.
 */
#include "bridge/front_end.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/config/ini_file_configuration.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/update_server/log_capture.h"

namespace {

// Every signal FrontEnd emits, in order, as "name(argument,...)".
class EmissionLog {
public:
    explicit EmissionLog(FrontEnd& frontEnd) {
        const QMetaObject* meta = frontEnd.metaObject();
        // Starting at methodOffset leaves out the signals inherited from QObject, such as
        // destroyed.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                // The leading 2 is the mark that Qt's SIGNAL macro puts before a signature;
                // QSignalSpy expects it in a signal given as text.
                const std::string signature = "2" + method.methodSignature().toStdString();
                // Held by pointer because a QSignalSpy, being a QObject, can be neither copied nor
                // moved when the vector grows.
                spies_.emplace_back(method.name().toStdString(),
                                    std::make_unique<QSignalSpy>(&frontEnd, signature.c_str()));
            }
        }
    }
    // Grouped by signal in declaration order; the log is cleared.
    std::vector<std::string> Take() {
        std::vector<std::string> texts;
        // The order between different signals is lost here; only repeats of one signal keep their
        // order in time. Reordering the signal declarations in FrontEnd would therefore change the
        // expected lists.
        for (auto& [name, spy] : spies_) {
            for (const QList<QVariant>& arguments : *spy) {
                std::string text = name + "(";
                for (int i = 0; i < arguments.size(); ++i) {
                    // An empty text prints as nothing, so a cleared text reads sigAsrString(),
                    // just like a signal without arguments.
                    const QVariant& value = arguments[i];
                    text +=
                        (i > 0 ? "," : "") + (value.type() == QVariant::Bool
                                                  ? std::string(value.toBool() ? "true" : "false")
                                                  : value.toString().toStdString());
                }
                texts.push_back(text + ")");
            }
            spy->clear();
        }
        return texts;
    }

private:
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

// A layered configuration like the program's: the INI settings layer and the arguments.
class FrontEndTest : public ::testing::Test {
protected:
    // Every call rewrites the INI file and replaces configuration_, which destroys the
    // configuration handed to an earlier FrontEnd. Don't use that older one for settings
    // afterwards.
    std::unique_ptr<FrontEnd> Make(const std::string& iniText,
                                   const std::vector<std::string>& arguments = {}) {
        folder_.Write("data/VellixAssistant.ini", iniText);
        configuration_ = std::make_unique<Vorn::LayeredConfiguration>();
        auto settings = std::make_shared<Vorn::IniFileConfiguration>(IniPath(), true);
        configuration_->Add(settings, FrontEnd::kSettingsLayer, true, 0);
        auto application = std::make_shared<Vorn::MemoryConfiguration>();
        // The arguments become numbered keys: {"VellixAssistant", "--mainwindow"} gives
        // application.argc 2, application.argv[0] and application.argv[1].
        application->SetInt("application.argc", static_cast<int>(arguments.size()));
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            application->SetString("application.argv[" + std::to_string(i) + "]", arguments[i]);
        }
        configuration_->Add(application, "application", false, 10);
        return std::make_unique<FrontEnd>(configuration_.get());
    }
    std::string IniPath() const { return folder_.Path("data/VellixAssistant.ini"); }
    std::string IniText() const { return Vorn::Testing::ReadText(IniPath()); }

    Vorn::Testing::TempFolder folder_{"front-end"};
    // Kept in the fixture because FrontEnd receives a plain pointer; it thus outlives the FrontEnd
    // that a test holds as a local.
    std::unique_ptr<Vorn::LayeredConfiguration> configuration_;
};

TEST_F(FrontEndTest, StartsFromTheSettingsFileAndTheArguments) {
    struct Case {
        const char* name;
        const char* ini;
        std::vector<std::string> arguments;
        int airMouseSize;
        bool userGuide;
        bool mainwindowShow;
    };
    // A size that is no number or lies outside the range gives the default 80, not the nearest
    // edge: -3 yields 80, although 50 is accepted. The switch is found at a later place too, but
    // only as a whole word, so --mainwindows does not count.
    const Case cases[] = {
        {"empty file", "", {}, 80, true, false},
        {"saved values", "[Vellix]\nairmouseSize=120\nshowUserGuid=false\n", {}, 120, false, false},
        {"no number, no boolean",
         "[Vellix]\nairmouseSize=big\nshowUserGuid=maybe\n",
         {},
         80,
         true,
         false},
        {"size above the range", "[Vellix]\nairmouseSize=5000\n", {}, 80, true, false},
        {"size below the range", "[Vellix]\nairmouseSize=-3\n", {}, 80, true, false},
        {"edges of the range", "[Vellix]\nairmouseSize=50\n", {}, 50, true, false},
        {"--mainwindow first", "", {"VellixAssistant", "--mainwindow"}, 80, true, true},
        {"--mainwindow later", "", {"VellixAssistant", "-x", "--mainwindow"}, 80, true, true},
        {"other arguments", "", {"VellixAssistant", "--mainwindows"}, 80, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frontEnd = Make(c.ini, c.arguments);
        EXPECT_EQ(frontEnd->airMouseSize(), c.airMouseSize);
        EXPECT_EQ(frontEnd->userGuide(), c.userGuide);
        EXPECT_EQ(frontEnd->mainwindowShow(), c.mainwindowShow);
        // No row sets these, so they must be the same whatever the file holds. Later tests build
        // on them: brush colour 6 and size 1, upgrade status 3 and version 1.0.0.0.
        EXPECT_EQ(frontEnd->battery(), 20);
        EXPECT_EQ(frontEnd->noteColor(), 6);
        EXPECT_EQ(frontEnd->noteSize(), 1);
        EXPECT_EQ(frontEnd->currentMode(), 1);
        EXPECT_EQ(frontEnd->upgradeStatus(), 3);
        EXPECT_EQ(frontEnd->currentVersion(), "1.0.0.0");
    }
}

TEST_F(FrontEndTest, EventsAndCallsChangeTheStateAndSignals) {
    struct Case {
        const char* name;
        std::function<void(FrontEnd&)> act;
        std::vector<std::string> emitted;
    };
    const Case cases[] = {
        {"battery, even unchanged",
         [](FrontEnd& f) {
             // 20 is the starting level, so this report changes nothing and is still told.
             f.onBattery(20);
             f.onBattery(55);
         },
         {"sigBatteryChanged(20)", "sigBatteryChanged(55)"}},
        {"function key from the service: no request",
         [](FrontEnd& f) { f.onFunctionkeyState(true); },
         {"sigFunctionKey(true)"}},
        {"function key from the screens: a request",
         [](FrontEnd& f) { f.setFunctionkey(true); },
         {"sigFunctionKey(true)", "sigSetFunctionKey(true)"}},
        {"brush from the service: no request",
         [](FrontEnd& f) { f.onNoteConfig(3, 2); },
         {"sigNoteColorChanged(3)", "sigNoteSizeChanged(2)"}},
        {"colour chosen with the size last received",
         [](FrontEnd& f) {
             // The service's report leaves size 2 behind, and the colour chosen next is sent with
             // it: sigNoteConfig(5,2). The report itself must not produce a request, or the brush
             // would be sent back to where it came from.
             f.onNoteConfig(3, 2);
             f.setNoteColor(5);
         },
         {"sigNoteColorChanged(3)", "sigNoteColorChanged(5)", "sigNoteSizeChanged(2)",
          "sigNoteConfig(5,2)"}},
        {"size chosen",
         [](FrontEnd& f) { f.setNoteSize(0); },
         {"sigNoteSizeChanged(0)", "sigNoteConfig(6,0)"}},
        {"member properties only on a change",
         [](FrontEnd& f) {
             // Equals the starting version, so no signal is expected; of the two equal new
             // versions below, only the first is told.
             f.setCurrentVersion("1.0.0.0");
             f.setNewVersion("2.0");
             f.setNewVersion("2.0");
         },
         {"sigNewVersion(2.0)"}},
        {"failed checks, told only on a change",
         [](FrontEnd& f) {
             // No failure is the starting state, so this call is silent, as is the second true
             // below. Program and firmware keep separate flags.
             f.onUpgradeCheckFailed(false);
             f.onUpgradeCheckFailed(true);
             f.onUpgradeCheckFailed(true);
             f.onFirmwareCheckFailed(true);
             f.onFirmwareCheckFailed(false);
         },
         {"sigUpgradeCheckFailed(true)", "sigFirmwareCheckFailed(true)",
          "sigFirmwareCheckFailed(false)"}},
        {"requests",
         [](FrontEnd& f) {
             // Each of these calls must give exactly one request with its arguments unchanged, and
             // no state signal beside it.
             f.confirmConnect("Pen", "AA");
             f.checkUpgrade();
             f.appUpgrade();
             f.upgradiFirmware();
             f.funcSwitch("short", 2);
             f.funcAppPath("long", 3, "/bin/x");
             f.funcUpdate();
         },
         {"sigSetConnectConfirm(Pen,AA)", "sigCheckUpgrade()", "sigAppUpgrade()",
          "sigUpgradeFirmware()", "sigFuncSwitch(short,2)", "sigFuncAppPath(long,3,/bin/x)",
          "sigFuncUpdate()"}},
        {"voice: action keeps the recognised text, a result clears the action",
         [](FrontEnd& f) {
             // Status 1 stores "hello" and clears the action, status 2 stores "done" and sends no
             // recognised text, and the second 1 clears the action again. The action is told as
             // empty, "done", empty: the first clearing is signalled although there was nothing to
             // clear.
             f.onVoiceMessage(1, "hello");
             f.onVoiceMessage(2, "done");
             f.onVoiceMessage(1, "again");
         },
         {"sigVoiceStatus(1)", "sigVoiceStatus(2)", "sigVoiceStatus(1)", "sigAsrString(hello)",
          "sigAsrString(again)", "sigActionString()", "sigActionString(done)",
          "sigActionString()"}},
        {"voice: listening clears both, unknown status changes no text",
         [](FrontEnd& f) {
             // The text "x" that comes with status 0 is dropped and both texts are told as empty.
             // Status 7 is passed on as it is, without touching them.
             f.onVoiceMessage(0, "x");
             f.onVoiceMessage(7, "y");
         },
         {"sigVoiceStatus(0)", "sigVoiceStatus(7)", "sigAsrString()", "sigActionString()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new FrontEnd for each row keeps one row's state from silencing the next row's change
        // signals.
        const auto frontEnd = Make("");
        EmissionLog log(*frontEnd);
        c.act(*frontEnd);
        EXPECT_EQ(log.Take(), c.emitted);
    }
}

TEST_F(FrontEndTest, ProgramUpgradeStatesMapToStatusAndToasts) {
    struct Case {
        int state;
        int status;
        const char* toast;  // null: none
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {1, 3, nullptr},
        {2, 1, nullptr},  // unchanged from the UPGRADING set before
        {3, 1, nullptr},
        {4, 1, nullptr},
        {5, 3, "更新失败，请重启设备，再重试"},
        {6, 3, "更新失败，请卸载第三方冰点后重试"},
        {7, 3, "更新失败，安装服务异常"},
        {8, 3, "更新失败，服务异常，请解冻设备重新安装Tavik管家，再冰冻设备"},
        {9, 3, "更新超时，更新失败，请重试"},
        {42, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto frontEnd = Make("");
        // State 4 puts the status at 1 first. A new FrontEnd starts at 3, so without this step the
        // rows that expect 3 would pass even if nothing happened, and the unknown state 42 could
        // not show that it leaves the status alone.
        frontEnd->onUpgradeStatus(4);
        EmissionLog log(*frontEnd);
        frontEnd->onUpgradeStatus(c.state);
        EXPECT_EQ(frontEnd->upgradeStatus(), c.status);
        // The signal carries the state as received, not the mapped status: state 5 gives
        // sigUpgradeStatus(5) while upgradeStatus() returns 3.
        std::vector<std::string> expected = {"sigUpgradeStatus(" + std::to_string(c.state) + ")"};
        if (c.toast != nullptr) {
            // Each toast here has type 1, which is WARNING in ToatStatusClass.
            expected.push_back(std::string("sigToastMessage(") + c.toast + ",1)");
        }
        EXPECT_EQ(log.Take(), expected);
    }
}

TEST_F(FrontEndTest, FirmwareUpgradeStatesMapToStatusAndToasts) {
    struct Case {
        int state;
        int status;
        const char* toast;
        int type;
    };
    // Failures 2, 3 and 5 share status 2 and differ only in their toast; success, 6, gives status
    // 3 and a toast of type 0. The unknown state 9 falls to status 3, whereas an unknown program
    // state changes nothing.
    const Case cases[] = {
        {1, 1, nullptr, 0},        {4, 1, nullptr, 0},        {2, 2, "固件下载失败", 1},
        {3, 2, "固件解压失败", 1}, {5, 2, "固件升级失败", 1}, {6, 3, "固件升级成功", 0},
        {0, 3, nullptr, 0},        {9, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto frontEnd = Make("");
        EmissionLog log(*frontEnd);
        frontEnd->onFirmwareUpgradeState(c.state);
        EXPECT_EQ(frontEnd->firmwareUpgradeStatus(), c.status);
        // Unlike the program's signal, this one carries the mapped status: state 5 is told as 2.
        std::vector<std::string> expected = {"sigFirmwareUpgradeStatus(" +
                                             std::to_string(c.status) + ")"};
        if (c.toast != nullptr) {
            expected.push_back(std::string("sigToastMessage(") + c.toast + "," +
                               std::to_string(c.type) + ")");
        }
        EXPECT_EQ(log.Take(), expected);
    }
}

TEST_F(FrontEndTest, AVersionReportDoesNotEndAnUpgradeUnderWay) {
    struct Case {
        const char* name;
        std::function<void(FrontEnd&)> before;
        bool upgradeable;
        int status;
    };
    // A report sets 0 when an upgrade is offered and 3 when not, and replaces the 2 of a failed
    // try. Status 1 alone withstands it, so a report arriving during an upgrade does not offer the
    // same upgrade again.
    const Case cases[] = {
        {"idle, upgradeable", [](FrontEnd&) {}, true, 0},
        {"idle, up to date", [](FrontEnd&) {}, false, 3},
        {"failed before, upgradeable", [](FrontEnd& f) { f.onFirmwareUpgradeState(2); }, true, 0},
        {"upgrading", [](FrontEnd& f) { f.onFirmwareUpgradeState(4); }, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frontEnd = Make("");
        c.before(*frontEnd);
        // Attached after the row's preparation, so its signals stay out of the comparison.
        EmissionLog log(*frontEnd);
        frontEnd->onFirmwareVersion("1.1", "1.2", c.upgradeable);
        EXPECT_EQ(frontEnd->firmwareUpgradeStatus(), c.status);
        // The status is told with every report, even in the upgrading row, where it stays 1.
        EXPECT_EQ(log.Take(), (std::vector<std::string>{
                                  "sigFirmwareUpgradeStatus(" + std::to_string(c.status) + ")",
                                  "sigFirmwareCurrentVersion(1.1)", "sigFirmwareNewVersion(1.2)"}));
    }
    const auto frontEnd = Make("");
    // The same rule for the program: state 4 sets status 1, the version report leaves it there,
    // and the new version is taken over all the same.
    frontEnd->onUpgradeStatus(4);
    frontEnd->onVersionInfo("1.0", "1.1", true);
    EXPECT_EQ(frontEnd->upgradeStatus(), 1);
    EXPECT_EQ(frontEnd->newVersion(), "1.1");
}

TEST_F(FrontEndTest, SettingsAreSavedBeforeTheyAreTold) {
    const auto frontEnd = Make("");
    std::string savedWhenTold;
    // The slot runs inside the emit, so it reads the file as it is at that moment; a save made
    // after the signal would leave the old text here.
    QObject::connect(frontEnd.get(), &FrontEnd::sigAirMouseSize,
                     [&](int) { savedWhenTold = IniText(); });
    frontEnd->setAirMouseSize(120);
    EXPECT_NE(savedWhenTold.find("airmouseSize=120"), std::string::npos) << savedWhenTold;

    // The guide goes with the first connection, for good.
    EmissionLog log(*frontEnd);
    frontEnd->onConnectState(false);
    frontEnd->onConnectState(true);
    frontEnd->onConnectState(true);
    // The connection state is told all three times, even when repeated, but the guide's change
    // only once, at the first true.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "sigConnectStateChanged(false)", "sigConnectStateChanged(true)",
                              "sigConnectStateChanged(true)", "sigUserGuideChanged(false)"}));

    // The file is read before Make writes the same text back, so next starts from what the first
    // FrontEnd saved, much as after a restart.
    const auto next = Make(IniText());
    EXPECT_EQ(next->airMouseSize(), 120);
    EXPECT_FALSE(next->userGuide());
}

TEST_F(FrontEndTest, ASettingThatCannotBeSavedIsReportedAndHoldsForTheRun) {
    const auto frontEnd = Make("");
    // The old file has to go first, since a folder cannot be created where a file stands. A folder
    // in its place makes writing fail for every user, which removed permissions would not do for
    // root.
    std::filesystem::remove_all(folder_.Path("data"));
    std::filesystem::create_directories(IniPath());  // the file's place is now a folder
    Vorn::Testing::LogCapture logs;
    QSignalSpy told(frontEnd.get(), &FrontEnd::sigAirMouseSize);
    frontEnd->setAirMouseSize(90);
    // The failed save neither undoes the new value nor holds back its signal; only the log tells
    // of it.
    EXPECT_EQ(frontEnd->airMouseSize(), 90);
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(logs.Has(2, "Vellix.airmouseSize not saved"));
}

}  // namespace
