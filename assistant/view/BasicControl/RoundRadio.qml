import QtQuick 2.9

// The common part of ColorRadio and SizeRadio: a 26 x 26 round choice of a MyRadioGroup with a
// blue ring while selected; a click selects it and emits radioClicked. What a choice shows is
// declared by the derived control and lies above the click area, which it lets through.
Item {
    id: radio
    property MyRadioGroup group: null
    readonly property bool selected: group !== null && group.selected === radio
    signal radioClicked

    width: 26
    height: 26
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: "#1D70F2"
        visible: radio.selected
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (radio.group)
                radio.group.selected = radio
            radio.radioClicked()
        }
    }
}
