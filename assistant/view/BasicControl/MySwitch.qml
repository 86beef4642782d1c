import QtQuick 2.9
import QtQuick.Templates 2.12 as T

// A 40 x 24 switch: blue track when checked, a white knob that slides in 50 ms. Built on the
// switch's behaviour alone: no control style is loaded before the first window shows.
T.Switch {
    id: control
    implicitWidth: 40
    implicitHeight: 24
    padding: 0
    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 24
        radius: height / 2
        color: control.checked ? "#228FFF" : Qt.rgba(0, 0, 0, 0.09)
        border.color: "#F4F4F4"
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 4
            x: control.checked ? parent.width - width - 4 : 4
            color: "#FFFFFF"
            Behavior on x {
                NumberAnimation { duration: 50 }
            }
        }
    }
    contentItem: Item {}
}
