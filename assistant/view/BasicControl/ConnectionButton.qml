import QtQuick 2.9

// The connect button of the pairing prompt: "连接" while idle; while busy disabled, "连接中" and a
// turning loading image.
BasicButtonBlue {
    id: button
    property bool busy: false

    enabled: !busy
    text: busy ? "连接中" : "连接"
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 4
            Image {
                objectName: "loadingImage"
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                source: "image://pictures/loading_16_16.png"
                visible: button.busy
                RotationAnimation on rotation {
                    running: button.busy
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                }
            }
            MyText {
                text: button.text
                color: "#FFFFFF"
                font.pixelSize: 16
                lineHeight: 1.0
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
