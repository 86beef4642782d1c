import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"

// Shows which mode the pen's mode key chose; fades out 2 s after the last change and destroys
// itself.
Window {
    id: hint
    property int selectedMode: FE.currentMode

    width: 232
    height: 84
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: (Screen.width - width) / 2
    y: 20
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    // Where no compositing manager blends it, the half transparent pill is shown solid instead of
    // being cut away: the white pictures and names, and the chosen mode's mark, stand on it.
    property bool keepTranslucentParts: true

    function restartCountdown() {
        fadeOut.stop()
        content.opacity = 1
        hideTimer.restart()
    }

    onVisibleChanged: {
        if (visible)
            restartCountdown()
    }
    Component.onCompleted: {
        selectedMode = FE.currentMode
        requestActivate()
    }

    Connections {
        target: FE
        function onSigCurrentMode(value) {
            hint.selectedMode = value
            hint.show()
            hint.restartCountdown()
        }
    }

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: 82
            color: "#000000"
            opacity: 0.5
        }
        Row {
            anchors.centerIn: parent
            spacing: 10
            ImageRadio {
                objectName: "airMouseChoice"
                source: "image://pictures/model_switch_air_mouse.png"
                text: "空鼠"
                selected: hint.selectedMode === ModeEnum.AIR_MOUSE
            }
            ImageRadio {
                objectName: "magnifierChoice"
                source: "image://pictures/model_switch_zoom.png"
                text: "放大镜"
                selected: hint.selectedMode === ModeEnum.MAGNIFIER
            }
            ImageRadio {
                objectName: "focusLightChoice"
                source: "image://pictures/model_switch_light.png"
                text: "聚光灯"
                selected: hint.selectedMode === ModeEnum.FOCUS_LIGHT
            }
        }
    }

    Timer {
        id: hideTimer
        objectName: "hideTimer"
        interval: 2000
        onTriggered: fadeOut.start()
    }

    SequentialAnimation {
        id: fadeOut
        objectName: "fadeOut"
        NumberAnimation {
            target: content
            property: "opacity"
            from: 1
            to: 0
            duration: 300
            easing.type: Easing.InOutQuad
        }
        // Reached only when the fade was not stopped by a new mode.
        ScriptAction {
            script: hint.destroy()
        }
    }
}
