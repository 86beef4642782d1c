import QtQuick 2.9

// An entry of the version menu: its text, a red dot when marked; a click emits myClicked.
Rectangle {
    id: entry
    property alias text: label.text
    property bool marked: false
    signal myClicked

    width: 100
    height: 40
    radius: 4
    color: area.pressed ? "#F3F5F7" : "transparent"

    MyText {
        id: label
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 14
        opacity: entry.enabled ? 1.0 : 0.4
    }
    Rectangle {
        objectName: "dot"
        x: 80
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: "#FF3D3D"
        visible: entry.marked && entry.enabled
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: {
            if (entry.enabled)
                entry.myClicked()
        }
    }
}
