import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "ModeHint"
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
    function child(hint, name) {
        return rig.child(testCase, hint, name)
    }

    function test_shows_the_chosen_mode_data() {
        return [
            { tag: "air_mouse", mode: 0, selected: "airMouseChoice" },
            { tag: "magnifier", mode: 1, selected: "magnifierChoice" },
            { tag: "focus_light", mode: 2, selected: "focusLightChoice" },
        ]
    }
    function test_shows_the_chosen_mode(data) {
        FE.setCurrentMode(data.mode)
        var hint = rig.loader.modePopue
        compare(hint.width, 232)
        compare(hint.height, 84)
        compare(hint.y, 20)
        compare(hint.x, (640 - 232) / 2)
        var labels = { airMouseChoice: "空鼠", magnifierChoice: "放大镜", focusLightChoice: "聚光灯" }
        for (var name in labels) {
            compare(child(hint, name).text, labels[name])
            compare(child(hint, name).selected, name === data.selected, name)
        }
        tryVerify(function() { return Shots.save(hint, "mode_hint_" + data.tag) })
    }

    function test_a_second_press_keeps_one_window_with_the_latest_mode() {
        FE.setCurrentMode(0)
        var hint = rig.loader.modePopue
        var timer = child(hint, "hideTimer")
        tryCompare(timer, "running", true)
        compare(timer.interval, 2000)
        timer.stop()
        FE.setCurrentMode(2)
        verify(rig.loader.modePopue === hint)
        compare(child(hint, "focusLightChoice").selected, true)
        compare(child(hint, "airMouseChoice").selected, false)
        compare(timer.running, true, "the 2 s count starts again")
    }

    function test_fades_out_then_goes() {
        FE.setCurrentMode(1)
        var hint = rig.loader.modePopue
        var timer = child(hint, "hideTimer")
        tryCompare(timer, "running", true)
        timer.stop()
        timer.triggered()
        compare(child(hint, "fadeOut").running, true)
        tryCompare(rig.loader, "modePopue", null)
    }

    function test_a_new_mode_stops_the_fade() {
        FE.setCurrentMode(1)
        var hint = rig.loader.modePopue
        var timer = child(hint, "hideTimer")
        tryCompare(timer, "running", true)
        timer.stop()
        timer.triggered()
        FE.setCurrentMode(0)
        compare(child(hint, "fadeOut").running, false)
        compare(child(hint, "content").opacity, 1)
        compare(timer.running, true)
        verify(rig.loader.modePopue === hint)
    }
}
