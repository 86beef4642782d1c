import QtQuick 2.9
import QtQuick.Window 2.2
import QtGraphicalEffects 1.0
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

    DropShadow {
        anchors.fill: circle
        source: circle
        verticalOffset: 1
        radius: 1
        samples: 3
        color: "#000000"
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

    Timer {
        id: destroyTimer
        objectName: "destroyTimer"
        interval: 60000
        onTriggered: ring.destroy()
    }
}
