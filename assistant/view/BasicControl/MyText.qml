import QtQuick 2.9

// Every label of the screens: one and a half line height, centred vertically.
Text {
    lineHeight: 1.5
    verticalAlignment: Text.AlignVCenter
    color: "#1C1D1E"
}
