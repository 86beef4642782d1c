import QtQuick 2.9

// The accent push button: blue, white text.
BasicButton {
    implicitWidth: 120
    implicitHeight: 40
    radius: 4
    normalColor: "#1D70F2"
    hoveredColor: "#347EF3"
    pressedColor: "#1B67DF"
    textColor: "#FFFFFF"
}
