import QtQuick 2.9

// A 64 x 64 round choice with a 32 x 32 image and a small white label; a white disc marks the
// selected one.
Item {
    property alias source: icon.source
    property alias text: label.text
    property bool selected: false

    width: 64
    height: 64

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#FFFFFF"
        opacity: 0.2
        visible: parent.selected
    }
    Image {
        id: icon
        width: 32
        height: 32
        y: 6
        anchors.horizontalCenter: parent.horizontalCenter
    }
    MyText {
        id: label
        anchors.top: icon.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 12
        lineHeight: 1.5
        color: "#FFFFFF"
    }
}
