import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "FunctionKeyNotice"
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

    function test_appears_and_goes_after_the_last_request() {
        FE.sigShowOpenFunctionKeyNotice()
        var notice = rig.loader.functionOpenNoticePopue
        var label = rig.child(testCase, notice, "label")
        var timer = rig.child(testCase, notice, "lifeTimer")
        compare(label.text, "请前往Vellix应用端开启“功能键-高级模式”")
        compare(notice.height, 64)
        compare(notice.width, Math.ceil(label.implicitWidth) + 48)
        compare(notice.y, 20)
        compare(notice.x, Math.floor((640 - notice.width) / 2))
        compare(timer.interval, 3000)
        compare(timer.running, true)
        tryVerify(function() { return Shots.save(notice, "function_key_notice") })

        timer.stop()
        FE.sigShowOpenFunctionKeyNotice()
        verify(rig.loader.functionOpenNoticePopue === notice)
        compare(timer.running, true, "another request restarts the 3 s")

        timer.stop()
        timer.triggered()
        tryCompare(rig.loader, "functionOpenNoticePopue", null)
    }
}
