import QtQuick 2.9
import QtGraphicalEffects 1.0

// An image with its corners rounded (radius 4). The software backend draws no shader effect, so
// there the picture shows by itself, with square corners, instead of not at all.
Item {
    property alias source: picture.source
    property alias fillMode: picture.fillMode
    property int radius: 4
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    Image {
        id: picture
        anchors.fill: parent
        visible: !parent.masked
    }
    Rectangle {
        id: corners
        anchors.fill: parent
        radius: parent.radius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        visible: parent.masked
        source: picture
        maskSource: corners
    }
}
