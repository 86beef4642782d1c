import QtQuick 2.9

// The toasts of the main window, newest on top; older ones move down.
ListView {
    id: manager
    interactive: false
    spacing: 5
    z: 1000

    function show(text, duration, type) {
        toasts.insert(0, { "message": text, "lifetime": duration === undefined ? -1 : duration,
                           "kind": type === undefined ? 2 : type })
    }

    model: ListModel {
        id: toasts
    }
    delegate: Item {
        width: manager.width
        height: 40
        Toast {
            anchors.horizontalCenter: parent.horizontalCenter
            text: message
            duration: lifetime
            type: kind
        }
    }
    displaced: Transition {
        NumberAnimation { properties: "y"; easing.type: Easing.InOutQuad }
    }
}
