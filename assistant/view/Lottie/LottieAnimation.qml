import QtQuick 2.9
import "lottie_host.js" as Host

// Plays an animation of lottie-web's JSON format on a QML Canvas. The frames are driven by a QML
// animation, so a stopped or hidden player does no work.
Item {
    id: player
    property url source
    property int loops: 1
    property real speed: 1
    property int fillMode: Image.PreserveAspectFit
    property bool running: true
    // The frame being shown and the animation's length in frames (0 until loaded).
    property real frame: 0
    readonly property alias totalFrames: clock.totalFrames
    readonly property bool loaded: clock.totalFrames > 0

    property var animation: null

    // Reads the animation data (from the resources), then starts the player on the canvas.
    function load() {
        if (animation !== null || canvas.context === null || String(source) === "")
            return
        var request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            // The player may have gone (its window closed) before the data came.
            if (request.readyState === XMLHttpRequest.DONE && player)
                player.start(request.responseText)
        }
        request.open("GET", source)
        request.send()
    }

    function start(text) {
        var data
        try {
            data = JSON.parse(text)
        } catch (error) {
            console.warn("lottie data " + source + " does not parse: " + error)
            return
        }
        animation = Host.load(player, canvas.context, data,
                              fillMode === Image.Stretch ? "stretch" : "fit")
        if (animation === null)
            return
        clock.frameRate = data.fr > 0 ? data.fr : 30
        clock.totalFrames = Math.max(1, animation.totalFrames)
        canvas.requestPaint()
    }

    onFrameChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative
        onAvailableChanged: {
            if (available) {
                getContext("2d")
                player.load()
            }
        }
        onPaint: {
            if (player.animation !== null)
                player.animation.goToAndStop(player.frame, true)
        }
    }

    NumberAnimation {
        id: clock
        property int totalFrames: 0
        property real frameRate: 30
        target: player
        property: "frame"
        from: 0
        to: Math.max(0, totalFrames - 1)
        duration: totalFrames > 0 ? totalFrames / frameRate * 1000 / Math.max(0.01, player.speed) : 0
        loops: player.loops
        running: player.running && player.visible && totalFrames > 0
    }
}
