import QtQuick 2.9

// A row of the QX1 settings: the press's picture and name at the left, its drop-down (the
// row's child) at the right.
Item {
    property alias label: name.text
    property alias icon: picture.source

    width: parent ? parent.width : 0
    height: 32

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Image {
            id: picture
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
        }
        MyText {
            id: name
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 16
            lineHeight: 1.0
            color: "#1C1D1E"
        }
    }
}
