import QtQuick 2.9

// Battery level: a frame with a fill bar (red at 20 % or less) and the level in per cent.
Row {
    id: battery
    property int level: 0
    spacing: 4

    Item {
        width: 26
        height: 12
        anchors.verticalCenter: parent.verticalCenter
        Image {
            anchors.fill: parent
            source: "image://pictures/battery_frame.png"
        }
        Rectangle {
            objectName: "batteryFill"
            x: 2
            height: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(1, 20 * battery.level / 100)
            color: battery.level <= 20 ? "#F53F3F" : "#00CC7E"
        }
    }
    MyText {
        objectName: "batteryText"
        text: battery.level + "%"
        font.pixelSize: 14
        anchors.verticalCenter: parent.verticalCenter
    }
}
