import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    ScreenRig {
        id: rig
    }

    property var main: null

    // A main window made the way the program makes it; userGuide picks its first page.
    function open(userGuide) {
        rig.start()
        FE.userGuide = userGuide
        FE.sigOtherRun()
        main = rig.loader.mainwindow
        verify(main !== null)
        tryCompare(main, "visible", true)
        waitForRendering(main.contentItem)
    }
    function cleanup() {
        if (main !== null && main.updateDialog)
            main.updateDialog.destroy()
        rig.stop()
        main = null
    }
    function child(name) {
        return rig.child(testCase, main, name)
    }
    function page() {
        return child("pageLoader").item
    }
    function click(name) {
        var item = child(name)
        verify(item !== null && item.visible, name + " is not shown")
        mouseClick(item)
    }

    function test_first_run_guide_ends_on_the_first_connection() {
        open(true)
        compare(child("pageLoader").source.toString(), "qrc:/view/UserGuideP1.qml")
        compare(child("settingsButton").visible, false)
        compare(child("guideLink").visible, false)
        var start = rig.child(testCase, main, "startButton")
        compare(start.visible, false, "the button comes after the welcome")
        rig.child(testCase, main, "welcomeAnimation").complete()
        compare(start.opacity, 1)
        waitForRendering(main.contentItem)
        tryVerify(function() { return Shots.save(main, "main_guide_1") })
        mouseClick(start)
        compare(child("pageLoader").source.toString(), "qrc:/view/UserGuideP3.qml")
        waitForRendering(main.contentItem)
        tryVerify(function() { return Shots.save(main, "main_guide_3") })

        FE.setConnectFrom(1)
        FE.setConnectState(true)
        compare(child("midPop").visible, true)
        compare(child("midText").text, "VellixQX1连接成功")
        compare(child("settingsButton").visible, true, "the title bar shows once the guide ends")
        compare(child("modelLabel").text, "VellixQX1")
        compare(child("pageLoader").source.toString(), "qrc:/view/UserGuideP3.qml",
                "the guide stays until the popup hides")
        click("midClose")
        compare(child("pageLoader").source.toString(), "qrc:/view/QX2MainPage.qml")
    }

    function test_title_bar_follows_the_pen() {
        open(false)
        compare(child("pageLoader").source.toString(), "qrc:/view/QX2MainPage.qml")
        compare(child("battery").visible, false)
        FE.setConnectFrom(0)
        FE.setConnectState(true)
        FE.setBattery(15)
        compare(child("battery").visible, true)
        compare(child("batteryText").text, "15%")
        compare(child("modelLabel").text, "VellixQX2")
        FE.setConnectState(false)
        compare(child("battery").visible, false)
        compare(child("modelLabel").visible, false)
    }

    // Statuses: 0 has an upgrade, 1 upgrading, 3 up to date. With no pen, a firmware status
    // left from the last pen counts for nothing.
    function upgradeMarkCases() {
        return [
            { tag: "nothing", pen: true, program: 3, firmware: 3, dot: false, upgrading: false },
            { tag: "program", pen: true, program: 0, firmware: 3, dot: true, upgrading: false },
            { tag: "firmware", pen: true, program: 3, firmware: 0, dot: true, upgrading: false },
            { tag: "upgrading", pen: true, program: 1, firmware: 3, dot: false, upgrading: true },
            { tag: "firmware upgrading", pen: true, program: 3, firmware: 1, dot: false,
              upgrading: true },
            { tag: "no pen, firmware", pen: false, program: 3, firmware: 0, dot: false,
              upgrading: false },
            { tag: "no pen, firmware upgrading", pen: false, program: 3, firmware: 1, dot: false,
              upgrading: false },
            { tag: "no pen, program", pen: false, program: 0, firmware: 1, dot: true,
              upgrading: false },
            { tag: "no pen, upgrading", pen: false, program: 1, firmware: 0, dot: false,
              upgrading: true },
        ]
    }
    function test_upgrade_marks() {
        open(false)
        upgradeMarkCases().forEach(function(data) {
            FE.setConnectState(data.pen)
            FE.setUpgradeStatuses(data.program, data.firmware)
            compare(child("upgradeDot").visible, data.dot, data.tag)
            compare(child("upgradingMark").visible, data.upgrading, data.tag)
            compare(child("settingsButton").visible, !data.upgrading, data.tag)
        })
    }

    function test_version_menu_data() {
        return [
            { tag: "no pen", connected: false },
            { tag: "pen", connected: true },
        ]
    }
    function test_version_menu(data) {
        open(false)
        if (data.connected)
            FE.setConnectState(true)
        click("settingsButton")
        compare(FE.calls, [["checkUpgrade"]])
        tryCompare(child("versionMenu"), "opacity", 1)
        compare(child("programEntry").enabled, true)
        compare(child("firmwareEntry").enabled, data.connected)
        tryVerify(function() { return Shots.save(main, "main_version_menu_" + data.tag.replace(" ", "_")) })
        // A press outside the menu hides it.
        mousePress(main.contentItem, 100, 300)
        mouseRelease(main.contentItem, 100, 300)
        tryCompare(child("versionMenu"), "visible", false)
        compare(child("versionMenuContent").item, null, "the menu is let go once hidden")
    }

    function test_update_dialog_data() {
        return [
            { tag: "program with an update", firmware: false, program: 0, firmwareState: 3,
              title: "检测到新版本v2.0.0.0", button: "更新", call: "appUpgrade",
              after: "更新中..." },
            { tag: "program up to date", firmware: false, program: 3, firmwareState: 3,
              title: "已是最新版本 ", button: "好的", call: "", after: "" },
            { tag: "firmware while the program upgrades", firmware: true, program: 1,
              firmwareState: 0, title: "检测到新固件v1.2.0", button: "升级",
              call: "upgradiFirmware", after: "升级中..." },
            { tag: "firmware up to date", firmware: true, program: 3, firmwareState: 3,
              title: "已是最新固件", button: "好的", call: "", after: "" },
            // A failed check is not an up-to-date program; an offer from an earlier check holds.
            { tag: "program check failed", firmware: false, program: 3, firmwareState: 3,
              programFailed: true, title: "检查更新失败，请稍后重试", button: "好的", call: "",
              after: "" },
            { tag: "firmware check failed", firmware: true, program: 3, firmwareState: 3,
              firmwareFailed: true, title: "检查固件更新失败，请稍后重试", button: "好的",
              call: "", after: "" },
            { tag: "program offer from an earlier check", firmware: false, program: 0,
              firmwareState: 3, programFailed: true, title: "检测到新版本v2.0.0.0",
              button: "更新", call: "appUpgrade", after: "更新中..." },
        ]
    }
    function test_update_dialog(data) {
        open(false)
        FE.setConnectState(true)
        FE.newVersion = "2.0.0.0"
        FE.firmwareNewVewion = "1.2.0"
        FE.firmwareCurrentVersion = "1.1.0"
        FE.setUpgradeStatuses(data.program, data.firmwareState)
        FE.setCheckFailures(data.programFailed === true, data.firmwareFailed === true)
        main.openUpdateDialog(data.firmware)
        var dialog = main.updateDialog
        tryCompare(dialog, "visible", true)
        var button = rig.child(testCase, dialog, "updateButton")
        compare(rig.child(testCase, dialog, "updateTitle").text, data.title)
        compare(rig.child(testCase, dialog, "updateCurrent").text,
                "当前版本：v" + (data.firmware ? "1.1.0" : "1.0.0.0"))
        compare(button.text, data.button)
        compare(button.enabled, true)
        tryVerify(function() { return Shots.save(dialog, "update_" + data.tag.replace(/ /g, "_")) })
        mouseClick(button)
        if (data.call === "") {
            tryCompare(main, "updateDialog", null)
            compare(FE.calls.length, 0)
        } else {
            compare(FE.calls, [[data.call]])
            compare(button.enabled, false)
            compare(button.text, data.after)
        }
    }

    function test_dialog_closes_data() {
        return [
            { tag: "toast from the service", firmwareState: 3,
              act: function() { FE.sigToastMessage("固件下载失败", 1) },
              toast: "固件下载失败" },
            { tag: "pen lost during a firmware upgrade", firmwareState: 1,
              act: function() { FE.setConnectState(false) },
              toast: "连接断开,升级失败" },
            { tag: "pen lost otherwise", firmwareState: 3,
              act: function() { FE.setConnectState(false) },
              toast: "" },
        ]
    }
    function test_dialog_closes(data) {
        open(false)
        FE.setConnectState(true)
        FE.setUpgradeStatuses(3, data.firmwareState)
        main.openUpdateDialog(true)
        tryCompare(main.updateDialog, "visible", true)
        data.act()
        tryCompare(main, "updateDialog", null)
        var toasts = child("toasts")
        if (data.toast === "") {
            compare(toasts.count, 0)
            return
        }
        compare(toasts.count, 1)
        compare(toasts.model.get(0).message, data.toast)
        compare(toasts.model.get(0).kind, 1)
        compare(toasts.model.get(0).lifetime, 1500)
    }

    function test_toasts_stack_newest_first() {
        open(false)
        FE.sigToastMessage("第一条", 0)
        FE.sigToastMessage("第二条", 2)
        var toasts = child("toasts")
        compare(toasts.count, 2)
        compare(toasts.model.get(0).message, "第二条")
        tryVerify(function() { return Shots.save(main, "main_toasts") })
        compare(toasts.model.get(1).message, "第一条")
        compare(toasts.model.get(0).lifetime, 1500)
    }

    function test_connection_guide_opens_and_a_press_outside_closes_it() {
        open(false)
        var content = child("connectionGuideContent")
        compare(content.item, null, "the hidden guide is not made")
        click("guideLinkArea")
        tryCompare(child("connectionGuide"), "opacity", 1)
        compare(content.status, Loader.Ready)
        verify(content.item.width > 0 && content.item.height > 0)
        tryVerify(function() { return Shots.save(main, "main_connection_guide") })
        click("guideLinkArea")
        tryCompare(child("connectionGuide"), "visible", false)
        compare(content.item, null, "the guide is let go once hidden")
        click("guideLinkArea")
        tryCompare(child("connectionGuide"), "opacity", 1)
        mouseClick(main.contentItem, 100, 500)
        tryCompare(child("connectionGuide"), "visible", false)
    }

    function test_close_destroys_the_window() {
        open(false)
        click("closeButton")
        tryCompare(rig.loader, "mainwindow", null)
        FE.sigOtherRun()
        verify(rig.loader.mainwindow !== null, "the next request makes a new window")
        main = rig.loader.mainwindow
    }
}
