import QtQuick 2.9
import "BasicControl"

// The guide page that shows the two ways to connect a pen.
Item {
    RadiusImage {
        width: 880
        height: 420
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        source: "image://pictures/user_guid_2_bg.png"
    }
    MyText {
        objectName: "guideTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 50
        text: "连接Vellix (两种方式)"
        font.pixelSize: 20
        lineHeight: 1.0
    }
    MyText {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 84
        text: "连接需Vellix电量充足，如没电请充电后使用"
        font.pixelSize: 16
        lineHeight: 1.0
        color: "#7F848A"
    }
    Image {
        id: bluetoothMode
        x: 70
        y: 120
        width: 300
        height: 280
        source: "image://pictures/user_guid_2_mode_1.png"
    }
    MyText {
        anchors.horizontalCenter: bluetoothMode.horizontalCenter
        anchors.top: bluetoothMode.bottom
        anchors.topMargin: 20
        text: "蓝牙连接"
        font.pixelSize: 20
        lineHeight: 1.0
    }
    MyText {
        anchors.horizontalCenter: bluetoothMode.horizontalCenter
        anchors.top: bluetoothMode.bottom
        anchors.topMargin: 54
        text: "按下Vellix任一按键"
        font.pixelSize: 16
        lineHeight: 1.0
    }
    Image {
        id: usbMode
        anchors.right: parent.right
        anchors.rightMargin: 70
        y: 120
        width: 280
        height: 280
        source: "image://pictures/user_guid_2_mode_2.png"
    }
    MyText {
        anchors.horizontalCenter: usbMode.horizontalCenter
        anchors.top: usbMode.bottom
        anchors.topMargin: 20
        text: "USB连接"
        font.pixelSize: 20
        lineHeight: 1.0
    }
    MyText {
        anchors.horizontalCenter: usbMode.horizontalCenter
        anchors.top: usbMode.bottom
        anchors.topMargin: 54
        text: "将USB接收器插入一体机"
        font.pixelSize: 16
        lineHeight: 1.0
    }
}
