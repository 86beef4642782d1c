import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"

// Asks whether to pair with the pen the service found.
Window {
    id: prompt
    property string penName
    property string penAddr
    signal lifeTimeFinish

    width: 360
    height: 270
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    function finish() {
        lifeTimeFinish()
        prompt.destroy()
    }

    Image {
        anchors.fill: parent
        source: "image://pictures/bg_shadow1.png"
    }

    Rectangle {
        width: 320
        height: 230
        anchors.centerIn: parent
        radius: 8
        color: "#FFFFFF"

        MyText {
            objectName: "question"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 60
            text: "匹配到VellixQX2\n是否连接？"
            font.pixelSize: 18
            lineHeight: 1.2
            horizontalAlignment: Text.AlignHCenter
        }

        BasicButton {
            objectName: "cancelButton"
            width: 100
            height: 40
            x: 50
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            text: "取消"
            borderWidth: 1
            borderColor: "#D2D7DB"
            onClicked: prompt.finish()
        }

        ConnectionButton {
            id: connectButton
            objectName: "connectButton"
            width: 100
            height: 40
            x: 168
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            onClicked: {
                busy = true
                FE.confirmConnect(prompt.penName, prompt.penAddr)
                timeoutText.visible = false
            }
        }

        MyText {
            id: timeoutText
            objectName: "timeoutText"
            anchors.top: connectButton.bottom
            anchors.horizontalCenter: connectButton.horizontalCenter
            text: "连接超时"
            color: "#FF7626"
            font.pixelSize: 14
            visible: false
        }
    }

    Connections {
        target: FE

        function onSigPairTimeout() {
            connectButton.busy = false
            timeoutText.visible = true
        }

        function onSigConnectStateChanged(value) {
            if (value)
                prompt.finish()
        }
    }
}
