import QtQuick 2.9

// A paragraph of the connection guide.
MyText {
    width: 360
    font.pixelSize: 14
    lineHeight: 1.1
    wrapMode: Text.Wrap
    color: "#55585C"
}
