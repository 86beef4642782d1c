import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "PairingPrompt"
    when: windowShown

    ScreenRig {
        id: rig
    }
    SignalSpy {
        id: finished
        signalName: "lifeTimeFinish"
    }

    property var prompt: null

    function init() {
        rig.start()
        FE.sigConnectConfirm("QX2-7F21", "C4:7F:21:00:11:22")
        prompt = rig.loader.confirmPopup
        finished.clear()
        finished.target = prompt
    }
    function cleanup() {
        rig.stop()
    }
    function child(name) {
        return rig.child(testCase, prompt, name)
    }

    function test_appearance() {
        compare(prompt.width, 360)
        compare(prompt.height, 270)
        verify(prompt.flags & Qt.FramelessWindowHint)
        verify(prompt.flags & Qt.WindowStaysOnTopHint)
        compare(child("question").text, "匹配到VellixQX2\n是否连接？")
        compare(child("cancelButton").text, "取消")
        compare(child("connectButton").text, "连接")
        compare(child("timeoutText").visible, false)
        tryVerify(function() { return Shots.save(prompt, "pairing_prompt") })
    }

    function test_a_second_request_keeps_the_first_pen() {
        FE.sigConnectConfirm("QX2-0000", "00:00:00:00:00:00")
        verify(rig.loader.confirmPopup === prompt)
        compare(prompt.penName, "QX2-7F21")
        compare(prompt.penAddr, "C4:7F:21:00:11:22")
    }

    function test_connect_then_time_out() {
        var button = child("connectButton")
        button.clicked()
        compare(FE.calls, [["confirmConnect", "QX2-7F21", "C4:7F:21:00:11:22"]])
        compare(button.busy, true)
        compare(button.enabled, false)
        compare(button.text, "连接中")
        compare(child("loadingImage").visible, true)
        tryVerify(function() { return Shots.save(prompt, "pairing_prompt_connecting") })

        FE.sigPairTimeout()
        compare(button.busy, false)
        compare(button.enabled, true)
        compare(button.text, "连接")
        compare(child("timeoutText").visible, true)
        compare(child("timeoutText").text, "连接超时")
        compare(String(child("timeoutText").color), "#ff7626")
        tryVerify(function() { return Shots.save(prompt, "pairing_prompt_timeout") })

        button.clicked()
        compare(child("timeoutText").visible, false, "a new try hides the time-out text")
        compare(FE.calls.length, 2)
    }

    function test_goes_away_data() {
        return [
            { tag: "cancel", act: function() { child("cancelButton").clicked() } },
            { tag: "connected", act: function() { FE.setConnectState(true) } },
        ]
    }
    function test_goes_away(data) {
        data.act()
        compare(finished.count, 1)
        tryCompare(rig.loader, "confirmPopup", null)
    }

    function test_a_disconnection_leaves_it_open() {
        FE.setConnectState(false)
        compare(finished.count, 0)
        verify(rig.loader.confirmPopup === prompt)
    }
}
