import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0

TestCase {
    id: testCase
    name: "VoiceOverlay"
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
    function child(overlay, name) {
        return rig.child(testCase, overlay, name)
    }
    // Whether the wave's lines (blue to violet, on the panel's near-black) are drawn: the player
    // catches its own drawing errors, so a player that fails draws nothing and says nothing.
    function drawsTheWave(wave) {
        var shot = grabImage(wave)
        for (var y = 0; y < wave.height; ++y) {
            for (var x = 0; x < wave.width; x += 2) {
                var pixel = shot.pixel(x, y)
                if (pixel.b > 0.5 && pixel.b > pixel.r + 0.2)
                    return true
            }
        }
        return false
    }

    // Each status in turn, as the service sends them, with what the overlay then shows.
    function test_statuses_data() {
        return [
            { tag: "listening", status: 0, message: "", asr: "您好，请问需要什么帮助的吗？",
              align: Text.AlignHCenter, action: "" },
            { tag: "recognised", status: 1, message: "打开浏览器然后搜索今天的天气",
              asr: "打开浏览器然后搜索今天的天气", align: Text.AlignLeft, action: "" },
            { tag: "action", status: 2, message: "好的，正在为你打开浏览器",
              asr: "打开浏览器然后搜索今天的天气", align: Text.AlignLeft,
              action: "好的，正在为你打开浏览器", before: [1, "打开浏览器然后搜索今天的天气"] },
        ]
    }
    function test_statuses(data) {
        if (data.before)
            FE.voiceMessage(data.before[0], data.before[1])
        FE.voiceMessage(data.status, data.message)
        var overlay = rig.loader.voicePopue
        var panel = child(overlay, "panel")
        var texts = child(overlay, "texts")
        compare(overlay.x, 640 - 24 - 360)
        compare(overlay.y, 40)
        compare(panel.width, 360)
        compare(child(overlay, "provider").text, "语音识别功能由岚朵同学提供")
        compare(child(overlay, "provider").visible, true)
        compare(child(overlay, "asrText").text, data.asr)
        compare(child(overlay, "asrText").horizontalAlignment, data.align)
        compare(child(overlay, "actionText").visible, data.action !== "")
        compare(child(overlay, "actionText").text, data.action)
        compare(child(overlay, "invalidTitle").visible, false)
        compare(panel.height, texts.height + 50 + 40 + 16)
        var wave = child(overlay, "wave")
        compare(wave.visible, true)
        compare(wave.height, 50)
        tryVerify(function() { return wave.loaded })
        tryVerify(function() { return wave.frame > 10 }, 10000, "the wave does not move")
        tryVerify(function() { return drawsTheWave(wave) }, 5000, "the wave is not drawn")
        tryVerify(function() { return Shots.save(overlay, "voice_overlay_" + data.tag) })
    }

    function test_invalid_shrinks_to_the_failure_text() {
        FE.voiceMessage(3, "麦克风未授权")
        var overlay = rig.loader.voicePopue
        compare(child(overlay, "panel").height, 130)
        compare(child(overlay, "invalidTitle").text, "无法使用语音识别")
        compare(child(overlay, "invalidTitle").visible, true)
        compare(child(overlay, "invalidDetail").text, "麦克风未授权")
        compare(child(overlay, "invalidDetail").visible, true)
        compare(child(overlay, "provider").visible, false)
        compare(child(overlay, "texts").visible, false)
        compare(child(overlay, "wave").visible, false)
        compare(child(overlay, "wave").running, false, "a hidden wave does no work")
        tryVerify(function() { return Shots.save(overlay, "voice_overlay_invalid") })
    }

    function test_long_text_stops_at_five_lines() {
        var text = ""
        for (var i = 0; i < 40; ++i)
            text += "很长的识别结果"
        FE.voiceMessage(1, text)
        var asr = child(rig.loader.voicePopue, "asrText")
        compare(asr.maximumLineCount, 5)
        compare(asr.truncated, true)
        compare(asr.lineCount, 5)
    }

    function test_goes_away_data() {
        return [
            { tag: "quit", act: function(overlay) { FE.sigVoiceQuit() } },
            { tag: "close", act: function(overlay) { mouseClick(child(overlay, "closeImage")) } },
        ]
    }
    function test_goes_away(data) {
        FE.voiceMessage(0, "")
        var overlay = rig.loader.voicePopue
        tryCompare(overlay, "visible", true)
        waitForRendering(overlay.contentItem)
        data.act(overlay)
        tryCompare(rig.loader, "voicePopue", null)
    }
}
