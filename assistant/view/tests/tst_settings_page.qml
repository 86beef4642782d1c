import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "SettingsPage"
    when: windowShown

    ScreenRig {
        id: rig
    }

    property var main: null

    // The main window on its settings page with a connected pen of the model given.
    function open(connectFrom) {
        rig.start()
        FE.userGuide = false
        FE.setConnectFrom(connectFrom)
        FE.setConnectState(true)
        FE.sigOtherRun()
        main = rig.loader.mainwindow
        tryCompare(main, "visible", true)
        waitForRendering(main.contentItem)
        FE.calls = []
    }
    function cleanup() {
        var dialog = main ? page().applicationDialog : null
        if (dialog && dialog.visible)
            dialog.close()
        rig.stop()
        main = null
    }
    function child(name) {
        return rig.child(testCase, main, name)
    }
    // Picks the entry at that position the way a user does: opens the list and clicks it.
    function pick(box, position) {
        mouseClick(box)
        tryCompare(box.popup, "opened", true)
        var list = box.popup.contentItem
        var entry = null
        tryVerify(function() { entry = list.itemAtIndex(position); return entry !== null })
        waitForRendering(entry)
        mouseClick(entry)
        tryCompare(box.popup, "visible", false)
    }
    function page() {
        return child("pageLoader").item
    }

    function test_qx2_page_shows_the_pen_settings() {
        open(0)
        compare(child("brushGroup").visible, true)
        compare(child("qx1Group").visible, false)
        compare(child("color6").selected, true, "white is the start colour")
        compare(child("size1").selected, true)
        tryVerify(function() { return Shots.save(main, "settings_qx2") })
        FE.setConnectState(false)
        compare(child("brushGroup").enabled, false)
        compare(child("brushGroup").opacity, 0.4)
        compare(child("notConnected").visible, true)
        compare(child("functionKeySwitch").enabled, false)
        waitForRendering(main.contentItem)
        tryVerify(function() { return Shots.save(main, "settings_qx2_no_pen") })
    }

    function brushCases() {
        return [
            { tag: "red", choice: "color0", call: ["setNoteColor", 0] },
            { tag: "black", choice: "color7", call: ["setNoteColor", 7] },
            { tag: "small", choice: "size0", call: ["setNoteSize", 0] },
            { tag: "big", choice: "size2", call: ["setNoteSize", 2] },
        ]
    }
    function test_brush_clicks_request_and_pushes_only_select() {
        open(0)
        brushCases().forEach(function(data) {
            FE.calls = []
            mouseClick(child(data.choice))
            compare(FE.calls, [data.call], data.tag)
            compare(child(data.choice).selected, true, data.tag)

            FE.pushNoteConfig(3, 1)
            compare(child("color3").selected, true, data.tag)
            compare(child("size1").selected, true, data.tag)
            compare(child(data.choice).selected, false, data.tag)
            compare(FE.calls.length, 1, data.tag + ": a push sends nothing back")
        })
    }

    function test_function_key_switch() {
        open(0)
        var toggle = child("functionKeySwitch")
        FE.pushFunctionkey(true)
        compare(toggle.checked, true)
        FE.pushFunctionkey(false)
        compare(toggle.checked, false)
        compare(FE.calls.length, 0, "pushes send nothing back")
        mouseClick(toggle)
        compare(FE.calls, [["functionkey", true]])
        FE.pushFunctionkey(false)
        compare(toggle.checked, false, "a push after a click still moves the switch")
    }

    function test_slider_writes_only_on_release() {
        open(0)
        var slider = child("airMouseSlider")
        compare(slider.value, 80)
        // 75 lies at a quarter of the track (50 to 150).
        var y = slider.height / 2
        mousePress(slider, 9 + (slider.width - 18) * 0.8, y)
        mouseMove(slider, 9 + (slider.width - 18) * 0.5, y)
        mouseMove(slider, 9 + (slider.width - 18) * 0.25, y)
        compare(FE.calls.length, 0, "moving writes nothing")
        tryCompare(child("airMousePreview"), "opacity", 1)
        compare(child("airMouseLabel").text, "空鼠大小:75px")
        tryVerify(function() { return Shots.save(main, "settings_air_mouse_preview") })
        mouseRelease(slider, 9 + (slider.width - 18) * 0.25, y)
        compare(FE.calls, [["airMouseSize", 75]])
        tryCompare(child("airMousePreview"), "visible", false)
    }

    function test_function_key_hint() {
        open(0)
        FE.sigShowOpenFunctionKeyNotice()
        tryCompare(child("functionKeyHint"), "opacity", 0.9)
        tryVerify(function() { return Shots.save(main, "settings_function_key_hint") })
    }

    function test_key_guide_data() {
        var pageKeys = [["上翻页键", "翻到上一页"], ["下翻页键", "翻到下一页"]]
        var reconnect = "同时长按上翻页+下翻页键5秒，指示灯交替闪烁后松手，即可重新连接"
        return [
            { tag: "qx2", from: 0, pen: "image://pictures/device_detail.png",
              guide: "image://pictures/details.png", title: "VellixQX2 按键说明",
              keys: [["语音键", "按住向语音助手说话，松开结束"],
                     ["功能键", "开启/关闭空鼠、放大镜或聚光灯", "双击切换空鼠/放大镜/聚光灯"],
                     ["点击键", "空鼠开启时，在光标处点击"],
                     ["颜色键", "批注时切换画笔颜色"],
                     ["批注键", "启动/退出批注"]].concat(pageKeys),
              notes: ["双击切换前，请先打开“功能键-高级模式”", reconnect] },
            // Before the service has told the press functions: the pen's defaults.
            { tag: "qx1", from: 1, pen: "image://pictures/device_detail_qx1.png",
              guide: "image://pictures/qx1_userguide.png", title: "VellixQX1 按键说明",
              keys: [["功能键", "点按：播放/退出PPT", "长按：启动/退出批注"]].concat(pageKeys),
              notes: ["可在“功能键设置”中更改点按和长按的功能", reconnect] },
        ]
    }
    // The texts the legend shows, a list per key: its name, then its lines.
    function legendTexts(count) {
        var legend = child("keyGuideLegend")
        var texts = []
        for (var key = 0; key < count; ++key) {
            var entry = [findChild(legend, "key" + key + "Name").text]
            for (var line = 0; findChild(legend, "key" + key + "Line" + line) !== null; ++line)
                entry.push(findChild(legend, "key" + key + "Line" + line).text)
            texts.push(entry)
        }
        return texts
    }
    // Where a text of the legend draws, in the legend's coordinates: its item, or its text
    // where that is larger.
    function drawnBox(legend, text) {
        var at = text.mapToItem(legend, 0, 0)
        return Qt.rect(at.x, at.y, Math.max(text.width, text.contentWidth),
                       Math.max(text.height, text.contentHeight))
    }
    // Every text of the legend in the order it is read: the title, each key's number, name and
    // lines, the notes.
    function legendParts(count) {
        var legend = child("keyGuideLegend")
        var parts = [{ key: -1, item: findChild(legend, "keyGuideTitle") }]
        for (var key = 0; key < count; ++key) {
            parts.push({ key: key, item: findChild(legend, "key" + key + "Number") })
            parts.push({ key: key, item: findChild(legend, "key" + key + "Name") })
            for (var line = 0; findChild(legend, "key" + key + "Line" + line) !== null; ++line)
                parts.push({ key: key, item: findChild(legend, "key" + key + "Line" + line) })
        }
        for (var note = 0; findChild(legend, "keyGuideNote" + note) !== null; ++note)
            parts.push({ key: count, item: findChild(legend, "keyGuideNote" + note) })
        return parts
    }
    // Each key reads on its own: every text lies on the panel's paper, apart from every other
    // text and wholly below those of the keys before it, and the number a key has is its place.
    function checkLegendLayout(count) {
        var legend = child("keyGuideLegend")
        var paper = legend.paper
        compare(paper.x + paper.width, legend.width - paper.x, "the paper is the panel's middle")
        verify(paper.x >= 8 && paper.y >= 8, "the paper leaves out the panel's shadow")
        var parts = legendParts(count)
        for (var i = 0; i < parts.length; ++i) {
            var box = drawnBox(legend, parts[i].item)
            var name = parts[i].item.objectName + " " + JSON.stringify(box)
            verify(box.x >= paper.x && box.y >= paper.y && box.x + box.width <= paper.x + paper.width
                   && box.y + box.height <= paper.y + paper.height, name + " leaves the paper")
            for (var j = 0; j < i; ++j) {
                var earlier = drawnBox(legend, parts[j].item)
                var apart = parts[j].key < parts[i].key
                        ? earlier.y + earlier.height <= box.y
                        : earlier.x + earlier.width <= box.x || box.x + box.width <= earlier.x
                          || earlier.y + earlier.height <= box.y || box.y + box.height <= earlier.y
                verify(apart, name + " runs into " + parts[j].item.objectName + " "
                       + JSON.stringify(earlier))
            }
        }
        for (var key = 0; key < count; ++key)
            compare(findChild(legend, "key" + key + "Number").text, String(key + 1))
    }
    function test_key_guide(data) {
        open(data.from)
        var button = child("keyGuideButton")
        mouseClick(button)
        compare(button.enabled, false, "the button waits for the sequence")
        compare(button.text, "退出说明")
        compare(child("penImage").source.toString(), data.pen)
        compare(child("keyGuideImage").source.toString(), data.guide)
        tryCompare(button, "enabled", true, 5000)
        compare(child("keyGuideImage").opacity, 1)
        compare(child("settingsGroups").opacity, 0)
        compare(child("backgroundCircle").width, 1080)
        compare(child("keyGuideLegend").opacity, 1)
        compare(child("keyGuideTitle").text, data.title)
        compare(legendTexts(data.keys.length), data.keys)
        compare(findChild(child("keyGuideLegend"), "key" + data.keys.length + "Name"), null)
        for (var note = 0; note < data.notes.length; ++note)
            compare(child("keyGuideNote" + note).text, data.notes[note])
        checkLegendLayout(data.keys.length)
        tryVerify(function() { return Shots.save(main, "settings_key_guide_" + data.tag) })
        mouseClick(button)
        tryCompare(button, "enabled", true, 5000)
        compare(button.text, "按键说明")
        compare(child("settingsGroups").opacity, 1)
        compare(child("backgroundCircle").x, -436)
        compare(child("keyGuideImage").visible, false)
        compare(child("keyGuideLegend"), null, "the legend is let go with the guide")
    }

    // The QX1 guide names the functions the user chose for the two presses.
    function test_key_guide_follows_the_chosen_press_functions() {
        open(1)
        FE.pushButtonLists(["播放/退出PPT", "", "打开应用"], ["启动/退出批注", "打开应用"], 2, 1)
        mouseClick(child("keyGuideButton"))
        tryCompare(child("keyGuideButton"), "enabled", true, 5000)
        compare(legendTexts(1), [["功能键", "点按：打开应用", "长按：打开应用"]])
        FE.pushButtonLists(["播放/退出PPT", "", "打开应用"], ["启动/退出批注", "打开应用"], 0, 0)
        compare(legendTexts(1), [["功能键", "点按：播放/退出PPT", "长按：启动/退出批注"]])
        tryVerify(function() { return Shots.save(main, "settings_key_guide_qx1_chosen") })
    }

    // A QX2's page has no drop-downs; they are made when a QX1 connects, showing the lists
    // pushed before, and follow the page's state like every other control.
    function test_qx1_lists_are_made_when_a_qx1_connects() {
        open(0)
        compare(child("shortPressBox"), null)
        FE.pushButtonLists(["播放/退出PPT", "", "打开应用"], ["启动/退出批注", "打开应用"], 2, 0)
        FE.setConnectFrom(1)
        var shortBox = child("shortPressBox")
        verify(shortBox !== null, "no drop-down for the QX1")
        compare(shortBox.count, 2)
        compare(shortBox.currentText, "打开应用")
        compare(child("longPressBox").currentText, "启动/退出批注")
        compare(shortBox.enabled, true)
        FE.setConnectState(false)
        compare(shortBox.enabled, false)
        compare(FE.calls.length, 0, "a push sends nothing back")
    }

    // The lists show only named entries, but requests carry the service's own numbers.
    function test_qx1_lists() {
        open(1)
        FE.pushButtonLists(["播放/退出PPT", "", "打开应用"], ["启动/退出批注", "打开应用"], 2, 0)
        var shortBox = child("shortPressBox")
        var longBox = child("longPressBox")
        compare(shortBox.count, 2)
        compare(shortBox.currentIndex, 1)
        compare(shortBox.currentText, "打开应用")
        compare(longBox.currentIndex, 0)
        compare(FE.calls.length, 0, "a push sends nothing back")
        tryVerify(function() { return Shots.save(main, "settings_qx1") })

        pick(shortBox, 0)
        compare(FE.calls, [["funcSwitch", "pressShort", 0]])

        FE.calls = []
        pick(longBox, 1)
        var dialog = page().applicationDialog
        verify(dialog !== null, "no file dialog")
        tryCompare(dialog, "visible", true)
        compare(dialog.title, "选择应用程序")
        compare(dialog.openedOver, main, "opened over the main window")
        compare(FE.calls.length, 0)
        dialog.close()
        compare(FE.calls, [["funcUpdate"]])

        FE.calls = []
        pick(shortBox, 1)
        tryCompare(dialog, "visible", true)
        dialog.choose("/usr/share/applications/文本编辑器.desktop")
        compare(FE.calls, [["funcAppPath", "pressShort", 2,
                            "/usr/share/applications/文本编辑器.desktop"]])
    }
}
