import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "AirMouseRing"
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

    function test_follows_the_cursor_at_the_chosen_size() {
        TestDesktop.cursorX = 320
        TestDesktop.cursorY = 240
        FE.airMouseSize = 120
        FE.setAirMouseShow(true)
        var ring = rig.loader.airmousePopue
        var circle = rig.child(testCase, ring, "circle")
        compare(ring.width, 200)
        compare(ring.height, 200)
        verify(ring.flags & Qt.WindowDoesNotAcceptFocus)
        verify(ring.flags & Qt.WindowTransparentForInput)
        compare(ring.x, 220)
        compare(ring.y, 140)
        compare(circle.width, 120)
        compare(circle.border.width, 10)
        compare(String(circle.border.color), "#ff4d00")
        tryVerify(function() { return Shots.save(ring, "air_mouse_ring") })
        TestDesktop.cursorX = 400
        compare(ring.x, 300)
        compare(ring.y, 140)
        FE.airMouseSize = 60
        compare(circle.width, 60)
        // Its shadow keeps the ring's shape, one pixel lower.
        var shadow = rig.child(testCase, ring, "shadow")
        compare(shadow.width, 60)
        compare(shadow.radius, 60)
        compare(shadow.y, circle.y + 1)
    }

    function test_hidden_it_waits_a_minute_for_the_next_show() {
        FE.setAirMouseShow(true)
        var ring = rig.loader.airmousePopue
        var timer = rig.child(testCase, ring, "destroyTimer")
        tryCompare(ring, "visible", true)
        FE.setAirMouseShow(false)
        compare(ring.visible, false)
        compare(timer.running, true)
        compare(timer.interval, 60000)

        FE.setAirMouseShow(true)
        verify(rig.loader.airmousePopue === ring, "the same ring shows again")
        compare(ring.visible, true)
        compare(timer.running, false)

        FE.setAirMouseShow(false)
        timer.stop()
        timer.triggered()
        tryCompare(rig.loader, "airmousePopue", null)
    }
}
