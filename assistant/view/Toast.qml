import QtQuick 2.9
import Tavik.Vellix 1.0
import "BasicControl"

// One toast: a white box with an icon and the text; it fades in, holds and fades out. A faded
// toast stays where it is, invisible.
Item {
    id: toast
    property string text: ""
    property int duration: -1
    property int type: ToatStatus.PROCESSING

    // No duration: 3 s; never shorter than its two fades.
    readonly property int time: duration < 0 ? 3000 : Math.max(duration, 600)

    width: box.width
    height: 40
    opacity: 0

    function iconOf(kind) {
        if (kind === ToatStatus.SUCCESS)
            return "qrc:/image/success.svg"
        if (kind === ToatStatus.WARNING)
            return "qrc:/image/warnning.svg"
        return "qrc:/image/processing.svg"
    }

    SoftShadow {
        anchors.fill: box
        blur: 2
        boxRadius: box.radius
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        id: box
        width: content.width + 32
        height: 40
        radius: 2
        color: "#FFFFFF"

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            Image {
                objectName: "toastIcon"
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                source: toast.iconOf(toast.type)
                sourceSize: Qt.size(16, 16)
            }
            MyText {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                text: toast.text
                font.pixelSize: 14
                color: "#2C3144"
                lineHeight: 1.0
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    SequentialAnimation {
        id: life
        objectName: "toastLife"
        running: true
        NumberAnimation { target: toast; property: "opacity"; from: 0; to: 1; duration: 300 }
        PauseAnimation { duration: toast.time - 600 }
        NumberAnimation { target: toast; property: "opacity"; from: 1; to: 0; duration: 300 }
    }
}
