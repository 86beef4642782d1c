import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "ConnectionToast"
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

    function showToast(connected, connectFrom) {
        FE.setConnectFrom(connectFrom)
        FE.setConnectState(connected)
        var toast = rig.loader.connctionPopup
        verify(toast !== null)
        return toast
    }

    function test_content_data() {
        return [
            { tag: "QX2 connected", connected: true, from: 0, title: "成功连接",
              detail: "设备已接入一体机", detailColor: "#3c3c3c", model: "VellixQX2",
              image: "image://pictures/connect_success_small.png", imageWidth: 260 },
            { tag: "QX1 connected", connected: true, from: 1, title: "成功连接",
              detail: "设备已接入一体机", detailColor: "#3c3c3c", model: "VellixQX1",
              image: "image://pictures/connect_success_small_qx1.png", imageWidth: 104 },
            { tag: "QX2 disconnected", connected: false, from: 2, title: "断开连接",
              detail: "设备已断开", detailColor: "#f9621a", model: "",
              image: "image://pictures/connect_success_small.png", imageWidth: 260 },
            { tag: "QX1 disconnected", connected: false, from: 3, title: "断开连接",
              detail: "设备已断开", detailColor: "#f9621a", model: "",
              image: "image://pictures/connect_success_small_qx1.png", imageWidth: 104 },
        ]
    }
    function test_content(data) {
        var toast = showToast(data.connected, data.from)
        function child(name) { return rig.child(testCase, toast, name) }
        compare(toast.x, 640 - 336)
        compare(toast.y, 480 - 456)
        compare(toast.width, 336)
        compare(toast.height, 456)
        compare(child("title").text, data.title)
        compare(child("detail").text, data.detail)
        compare(String(child("detail").color), data.detailColor)
        compare(child("model").visible, data.model !== "")
        if (data.model !== "")
            compare(child("model").text, data.model)
        compare(String(child("penImage").source), data.image)
        compare(child("penImage").width, data.imageWidth)
        compare(child("penImage").status, Image.Ready)
        tryCompare(child("panel"), "x", 0)
        tryVerify(function() {
            return Shots.save(toast, "connection_toast_" + data.tag.replace(" ", "_"))
        })
    }

    function test_slides_in_then_hides_and_goes() {
        var toast = showToast(true, 0)
        var panel = rig.child(testCase, toast, "panel")
        var hideTimer = rig.child(testCase, toast, "hideTimer")
        verify(panel.x > 0, "the panel starts at the right edge")
        compare(hideTimer.running, false, "the 3 s count starts when the slide ends")
        tryCompare(panel, "x", 0)
        tryCompare(hideTimer, "running", true)
        compare(hideTimer.interval, 3000)
        hideTimer.stop()
        hideTimer.triggered()
        tryCompare(rig.loader, "connctionPopup", null)
    }

    function test_a_new_state_while_shown_slides_again() {
        var toast = showToast(true, 0)
        var hideTimer = rig.child(testCase, toast, "hideTimer")
        tryCompare(hideTimer, "running", true)
        FE.setConnectState(false)
        verify(rig.loader.connctionPopup === toast)
        compare(hideTimer.running, false)
        compare(rig.child(testCase, toast, "title").text, "断开连接")
        tryCompare(hideTimer, "running", true)
    }

    function test_close_hides_and_destroys() {
        var toast = showToast(true, 0)
        var close = rig.child(testCase, toast, "closeImage")
        compare(close.width, 32)
        tryCompare(rig.child(testCase, toast, "panel"), "x", 0)
        mouseClick(close)
        tryCompare(rig.loader, "connctionPopup", null)
    }
}
