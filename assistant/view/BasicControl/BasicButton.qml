import QtQuick 2.9
import QtQuick.Controls 2.2

// A push button whose background follows the pressed, hovered or normal colour.
Button {
    id: button
    property int radius: 4
    property int borderWidth: 0
    property color borderColor: "#D2D7DB"
    property color normalColor: "#FFFFFF"
    property color hoveredColor: "#F3F5F7"
    property color pressedColor: "#E9ECEE"
    property color textColor: "#1C1D1E"

    hoverEnabled: true
    font.pixelSize: 16
    contentItem: MyText {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.0
    }
    background: Rectangle {
        radius: button.radius
        border.width: button.borderWidth
        border.color: button.borderColor
        color: button.pressed ? button.pressedColor
                              : (button.hovered ? button.hoveredColor : button.normalColor)
    }
}
