import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "WindowLoader"
    when: windowShown

    ScreenRig {
        id: rig
    }

    function init() {
        rig.start()
    }
    function cleanup() {
        rig.stop()
    }

    function test_each_event_makes_one_window_data() {
        return [
            { tag: "pairing", slot: "confirmPopup",
              fire: function() { FE.sigConnectConfirm("QX2-7F21", "C4:7F:21:00:11:22") } },
            { tag: "toast", slot: "connctionPopup", fire: function() { FE.setConnectState(true) } },
            { tag: "mode", slot: "modePopue", fire: function() { FE.setCurrentMode(2) } },
            { tag: "ring", slot: "airmousePopue", fire: function() { FE.setAirMouseShow(true) } },
            { tag: "voice", slot: "voicePopue", fire: function() { FE.voiceMessage(0, "") } },
            { tag: "notice", slot: "functionOpenNoticePopue",
              fire: function() { FE.sigShowOpenFunctionKeyNotice() } },
        ]
    }
    function test_each_event_makes_one_window(data) {
        compare(rig.loader[data.slot], null)
        data.fire()
        var first = rig.loader[data.slot]
        verify(first !== null, "no window after the event")
        tryCompare(first, "visible", true)
        data.fire()
        verify(rig.loader[data.slot] === first, "a second window was made")
        var others = rig.slotNames.filter(function(slot) { return slot !== data.slot })
        others.forEach(function(slot) { compare(rig.loader[slot], null, slot) })
    }

    function test_a_window_that_goes_empties_its_slot() {
        FE.voiceMessage(1, "打开浏览器")
        verify(rig.loader.voicePopue !== null)
        FE.sigVoiceQuit()
        tryCompare(rig.loader, "voicePopue", null)
        FE.voiceMessage(0, "")
        verify(rig.loader.voicePopue !== null, "the next status makes a new overlay")
    }

    function test_with_the_main_window_open_data() {
        return [
            { tag: "no corner toast", slot: "connctionPopup",
              fire: function() { FE.setConnectState(true) } },
            { tag: "no notice", slot: "functionOpenNoticePopue",
              fire: function() { FE.sigShowOpenFunctionKeyNotice() } },
        ]
    }
    function test_with_the_main_window_open(data) {
        rig.loader.mainwindow = rig.fakeMainWindow(100, 50, 400, 300)
        data.fire()
        compare(rig.loader[data.slot], null)
    }

    function test_pairing_prompt_is_centred_over_the_main_window() {
        rig.loader.mainwindow = rig.fakeMainWindow(100, 50, 400, 300)
        FE.sigConnectConfirm("QX2-7F21", "C4:7F:21:00:11:22")
        var prompt = rig.loader.confirmPopup
        compare(prompt.x, 100 + (400 - 360) / 2)
        compare(prompt.y, 50 + (300 - 270) / 2)
    }

    function test_hiding_the_ring_when_there_is_none_does_nothing() {
        FE.setAirMouseShow(false)
        compare(rig.loader.airmousePopue, null)
    }

    function test_a_screen_that_does_not_load_is_logged_and_missing() {
        ignoreWarning(/^\[component error\] .*Missing\.qml/)
        compare(rig.loader.createWindow("Missing.qml"), null)
    }

    function test_a_second_start_shows_the_main_window() {
        FE.sigOtherRun()
        var main = rig.loader.mainwindow
        verify(main !== null)
        tryCompare(main, "visible", true)
        main.visible = false
        FE.sigOtherRun()
        verify(rig.loader.mainwindow === main)
        compare(main.visible, true)
    }
}
