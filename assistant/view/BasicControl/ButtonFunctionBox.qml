import QtQuick 2.9
import QtQuick.Controls 2.2
import "ButtonChoices.js" as ButtonChoices

// A drop-down of one press's functions. `choices` holds the shown entries (text and the
// service's number); `chosen` is emitted only for the user's own picks.
ComboBox {
    id: box
    property var choices: []
    signal chosen(var entry)

    implicitWidth: 210
    implicitHeight: 32
    model: choices
    textRole: "text"
    hoverEnabled: true
    font.pixelSize: 14

    onActivated: chosen(choices[index])

    // Shows the service's number without sending anything back.
    function showServiceIndex(serviceIndex) {
        currentIndex = ButtonChoices.positionOf(choices, serviceIndex)
    }

    background: Rectangle {
        color: "transparent"
        border.width: 1
        border.color: "#D2D7DB"
        radius: 4
    }
    contentItem: MyText {
        leftPadding: 12
        rightPadding: 32
        text: box.displayText
        font: box.font
        lineHeight: 1.0
        elide: Text.ElideRight
    }
    indicator: Image {
        x: box.width - width - 12
        y: (box.height - height) / 2
        width: 16
        height: 16
        source: "image://pictures/qx1button.png"
        opacity: box.hovered ? 0.6 : 1.0
    }
    delegate: ItemDelegate {
        width: box.width
        height: 32
        highlighted: box.highlightedIndex === index
        contentItem: MyText {
            text: modelData.text
            font: box.font
            lineHeight: 1.0
            elide: Text.ElideRight
        }
    }
}
