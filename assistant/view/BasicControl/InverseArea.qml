import QtQuick 2.9

// Tells presses outside this item's rectangle (outbound) from those inside (inbound). While
// enabled, a mouse area over the topmost item of the tree sees every press and lets it through.
Item {
    id: detector
    signal outbound
    signal inbound

    property Item watcher: null

    function topmost() {
        var item = detector
        while (item.parent !== null)
            item = item.parent
        return item
    }

    Component.onCompleted: watcher = watcherComponent.createObject(topmost())
    Component.onDestruction: {
        if (watcher !== null)
            watcher.destroy()
    }

    Component {
        id: watcherComponent
        MouseArea {
            anchors.fill: parent
            z: 10000
            enabled: detector.enabled && detector.visible
            onPressed: {
                mouse.accepted = false
                var base = detector.parent !== null ? detector.parent : detector
                var point = mapToItem(base, mouse.x, mouse.y)
                var inside = point.x >= detector.x && point.x < detector.x + detector.width
                        && point.y >= detector.y && point.y < detector.y + detector.height
                if (inside)
                    detector.inbound()
                else
                    detector.outbound()
            }
        }
    }
}
