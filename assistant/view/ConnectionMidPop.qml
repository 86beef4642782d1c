import QtQuick 2.9
import Tavik.Vellix 1.0
import "BasicControl"
import "BasicControl/PenModel.js" as PenModel

// The main window's own connection popup: the pen and "connected"; it hides after 3 s.
Item {
    id: popup
    width: 360
    height: 270
    visible: false

    readonly property bool qx1: PenModel.isQx1(FE.connectFrom)

    onVisibleChanged: {
        if (visible)
            hideTimer.restart()
    }

    Image {
        anchors.fill: parent
        // The popup's pictures are decoded only while it shows.
        source: popup.visible ? "image://pictures/bg_shadow1.png" : ""
    }
    Rectangle {
        width: 320
        height: 230
        anchors.centerIn: parent
        radius: 8
        color: "#FFFFFF"

        Image {
            objectName: "midPenImage"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 35
            width: popup.qx1 ? 44 : 110
            height: popup.qx1 ? 106 : 110
            source: !popup.visible ? ""
                    : popup.qx1 ? "image://pictures/connect_success_small_qx1.png"
                                : "image://pictures/connect_success_small.png"
        }
        MyText {
            objectName: "midText"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 165
            text: PenModel.label(FE.connectFrom) + "连接成功"
            font.pixelSize: 18
            lineHeight: 1.0
        }
        Image {
            objectName: "midClose"
            width: 24
            height: 24
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            source: "image://pictures/common_close.png"
            MouseArea {
                anchors.fill: parent
                onClicked: popup.visible = false
            }
        }
    }

    Timer {
        id: hideTimer
        objectName: "midHideTimer"
        interval: 3000
        onTriggered: popup.visible = false
    }
}
