import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"

// Tells the user to switch the function key's advanced mode on; goes 3 s after the last request.
Window {
    id: notice
    width: panel.width
    height: panel.height
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: (Screen.width - width) / 2
    y: 20
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    Connections {
        target: FE
        function onSigShowOpenFunctionKeyNotice() {
            lifeTimer.restart()
        }
    }

    Rectangle {
        id: panel
        width: Math.ceil(label.implicitWidth) + 48
        height: 64
        radius: 4
        color: Qt.rgba(0x1C / 255, 0x1D / 255, 0x1E / 255, 0.9)

        MyText {
            id: label
            objectName: "label"
            anchors.centerIn: parent
            text: "请前往Vellix应用端开启“功能键-高级模式”"
            color: "#FFFFFF"
            font.pixelSize: 16
        }
    }

    Timer {
        id: lifeTimer
        objectName: "lifeTimer"
        interval: 3000
        running: true
        onTriggered: notice.destroy()
    }
}
