import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0

// The ring that follows the cursor in air-mouse mode. Hidden, it waits a minute for the next show
// before it destroys itself. Clicks pass through it to what lies under the cursor.
Window {
    id: ring
    width: 200
    height: 200
    x: cursor.x - 100
    y: cursor.y - 100
    visible: false
    flags: Qt.Popup | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
           | Qt.WindowDoesNotAcceptFocus | Qt.NoDropShadowWindowHint
           | Qt.WindowTransparentForInput
    color: "transparent"

    MousePosition {
        id: cursor
    }

    Connections {
        target: FE
        function onSigAirMouseShow(value) {
            ring.visible = value
            if (value)
                destroyTimer.stop()
            else
                destroyTimer.start()
        }
    }

    // The ring's thin shadow: the same ring in black, one pixel lower, under it. A blurred shadow
    // effect would make Qt open an OpenGL context to build its shader, loading the GL driver (tens
    // of MB) even where Qt Quick draws without OpenGL.
    Rectangle {
        objectName: "shadow"
        x: circle.x
        y: circle.y + 1
        width: circle.width
        height: circle.height
        radius: circle.radius
        color: "transparent"
        border.width: circle.border.width
        border.color: "#000000"
        opacity: 0.5
    }

    Rectangle {
        id: circle
        objectName: "circle"
        anchors.centerIn: parent
        width: FE.airMouseSize
        height: FE.airMouseSize
        radius: FE.airMouseSize
        color: "transparent"
        border.width: 10
        border.color: "#FF4D00"
    }

    // Windows that come forward later (the main window raises itself on a connection or a
    // toast, a window manager raises a clicked window) would cover the ring: while it shows, it
    // goes back on top now and then. Raising the topmost window changes nothing on the screen.
    onVisibleChanged: {
        if (visible)
            ring.raise()
    }
    Timer {
        objectName: "keepOnTopTimer"
        interval: 250
        repeat: true
        running: ring.visible
        onTriggered: ring.raise()
    }

    Timer {
        id: destroyTimer
        objectName: "destroyTimer"
        interval: 60000
        onTriggered: ring.destroy()
    }
}
