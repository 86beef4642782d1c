import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"
import "BasicControl/PenModel.js" as PenModel

// The corner toast that tells a pen connected or went away; it slides in, stays 3 s, hides and
// destroys itself.
Window {
    id: toast
    width: 336
    height: 456
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: screenUtils.desktopWidth - 336
    y: screenUtils.desktopHeight - 456
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    readonly property bool connected: FE.connectState
    readonly property bool qx1: PenModel.isQx1(FE.connectFrom)

    function popShow() {
        toast.visible = true
        hideTimer.stop()
        slideIn.restart()
    }

    onVisibleChanged: {
        if (!visible)
            toast.destroy()
    }
    Component.onCompleted: requestActivate()

    ScreenUtils {
        id: screenUtils
    }

    SoftShadow {
        anchors.fill: panel
        blur: 8
        boxRadius: panel.radius
        color: "#80000000"
    }

    Rectangle {
        id: panel
        objectName: "panel"
        width: 304
        height: 424
        x: toast.width - 304 - 32
        y: toast.height - 424 - 32
        radius: 8
        color: "#FFFFFF"

        MyText {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 32
            text: toast.connected ? "成功连接" : "断开连接"
            font.pixelSize: 28
            font.bold: true
            color: "#3C3C3C"
        }
        MyText {
            objectName: "detail"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 72
            text: toast.connected ? "设备已接入一体机" : "设备已断开"
            font.pixelSize: 18
            color: toast.connected ? "#3C3C3C" : "#F9621A"
        }
        Image {
            objectName: "penImage"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 130
            width: toast.qx1 ? 104 : 260
            height: 260
            source: toast.qx1 ? "image://pictures/connect_success_small_qx1.png"
                              : "image://pictures/connect_success_small.png"
        }
        MyText {
            objectName: "model"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 270
            visible: toast.connected
            text: PenModel.label(FE.connectFrom)
            font.pixelSize: 14
            color: "#6C6C6C"
        }
        Image {
            objectName: "closeImage"
            width: 32
            height: 32
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            source: "image://pictures/common_close.png"
            MouseArea {
                anchors.fill: parent
                onClicked: toast.hide()
            }
        }
    }

    SequentialAnimation {
        id: slideIn
        objectName: "slideIn"
        NumberAnimation {
            target: panel
            property: "x"
            from: toast.width
            to: toast.width - 304 - 32
            duration: 200
            easing.type: Easing.InOutQuad
        }
        // Reached only when the slide ran to its end.
        ScriptAction {
            script: hideTimer.start()
        }
    }

    Timer {
        id: hideTimer
        objectName: "hideTimer"
        interval: 3000
        onTriggered: toast.hide()
    }
}
