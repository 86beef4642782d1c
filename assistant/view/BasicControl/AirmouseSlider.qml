import QtQuick 2.9
import QtQuick.Templates 2.12 as T

// The air-mouse size slider: a thin grey track filled blue up to a round blue handle. Built on
// the slider's behaviour alone: no control style is loaded before the first window shows.
T.Slider {
    id: slider
    implicitWidth: 300
    implicitHeight: 16
    padding: 0

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + (slider.availableHeight - height) / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: "#E9ECF0"
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: "#1D70F2"
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + (slider.availableHeight - height) / 2
        width: 18
        height: 18
        radius: 9
        color: "#1D70F2"
        border.width: 2
        border.color: "#FFFFFF"
    }
}
