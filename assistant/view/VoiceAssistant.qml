import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"
import "Lottie"

// The voice overlay: what the pen heard, what was done, and a wave while it listens. Closed by the
// user or when the service ends the voice session.
Window {
    id: overlay
    readonly property bool invalid: FE.voiceStatus === VoiceStatus.INVALID

    width: 360
    height: 900
    x: Screen.width - 24 - 360
    y: 40
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    Connections {
        target: FE
        function onSigVoiceQuit() {
            overlay.destroy()
        }
    }

    Rectangle {
        id: panel
        objectName: "panel"
        width: 360
        height: overlay.invalid ? 130 : texts.height + 50 + 40 + 16
        radius: 4
        color: "#1F262D"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.05)

        Image {
            objectName: "closeImage"
            width: 16
            height: 16
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            source: closeArea.pressed ? "image://pictures/ic_close_click.png"
                                      : "image://pictures/ic_close_normal.png"
            MouseArea {
                id: closeArea
                anchors.fill: parent
                onClicked: overlay.destroy()
            }
        }

        MyText {
            objectName: "provider"
            visible: !overlay.invalid
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            text: "语音识别功能由岚朵同学提供"
            color: "#797C7F"
            font.pixelSize: 12
        }

        Column {
            id: texts
            objectName: "texts"
            visible: !overlay.invalid
            x: 24
            y: 40
            spacing: 4

            MyText {
                objectName: "asrText"
                width: 312
                text: FE.voiceStatus === VoiceStatus.LISTENNING ? "您好，请问需要什么帮助的吗？"
                                                                 : FE.asrString
                horizontalAlignment: FE.voiceStatus === VoiceStatus.LISTENNING ? Text.AlignHCenter
                                                                                : Text.AlignLeft
                color: "#FFFFFF"
                font.pixelSize: 16
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 5
                elide: Text.ElideRight
            }
            MyText {
                objectName: "actionText"
                visible: FE.voiceStatus === VoiceStatus.ACTION_RESULT
                width: 312
                text: FE.actionString
                color: "#FFFFFF"
                font.pixelSize: 16
                wrapMode: Text.WordWrap
            }
        }

        LottieAnimation {
            objectName: "wave"
            visible: !overlay.invalid
            running: visible && overlay.visible
            x: 2
            width: panel.width - 3
            height: 50
            anchors.bottom: parent.bottom
            source: "qrc:/view/Lottie-files/Line-wave-concept1.json"
            loops: Animation.Infinite
            speed: 1
            fillMode: Image.PreserveAspectFit
        }

        MyText {
            objectName: "invalidTitle"
            visible: overlay.invalid
            anchors.horizontalCenter: parent.horizontalCenter
            y: 35
            text: "无法使用语音识别"
            color: "#FFFFFF"
            font.pixelSize: 20
        }
        MyText {
            objectName: "invalidDetail"
            visible: overlay.invalid
            anchors.horizontalCenter: parent.horizontalCenter
            y: 73
            text: FE.asrString
            color: "#A5A8AB"
            font.pixelSize: 14
        }
    }
}
