import QtQuick 2.9

// A round colour choice: an 18 x 18 disc of its colour, with an optional thin grey inner border
// for light colours.
RoundRadio {
    id: colorRadio
    property color color: "#000000"
    property bool innerBorder: false

    Rectangle {
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: 9
        color: colorRadio.color
        border.width: colorRadio.innerBorder ? 1 : 0
        border.color: "#DDDDDD"
    }
}
