import QtQuick 2.9
import QtQuick.Templates 2.12 as T

// A push button whose background follows the pressed, hovered or normal colour. Built on the
// button's behaviour alone, with the sizes of the standard button: no control style is loaded
// before the first window shows.
T.Button {
    id: button
    property int radius: 4
    property int borderWidth: 0
    property color borderColor: "#D2D7DB"
    property color normalColor: "#FFFFFF"
    property color hoveredColor: "#F3F5F7"
    property color pressedColor: "#E9ECEE"
    property color textColor: "#1C1D1E"

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    horizontalPadding: padding + 2
    spacing: 6
    hoverEnabled: true
    // The screens' font, as the control style gave it: without a style a control would take the
    // platform's default family, and the fallback search that comes with it.
    font.family: Qt.application.font.family
    font.pixelSize: 16
    contentItem: MyText {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.0
    }
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: button.radius
        border.width: button.borderWidth
        border.color: button.borderColor
        color: button.pressed ? button.pressedColor
                              : (button.hovered ? button.hoveredColor : button.normalColor)
    }
}
