import QtQuick 2.9
import QtGraphicalEffects 1.0

// An image with its corners rounded (radius 4).
Item {
    property alias source: picture.source
    property alias fillMode: picture.fillMode
    property int radius: 4

    Image {
        id: picture
        anchors.fill: parent
        visible: false
    }
    Rectangle {
        id: corners
        anchors.fill: parent
        radius: parent.radius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: corners
    }
}
