import QtQuick 2.9

// A round size choice showing an 18 x 18 image.
RoundRadio {
    id: sizeRadio
    property url source

    Image {
        anchors.centerIn: parent
        width: 18
        height: 18
        source: sizeRadio.source
    }
}
