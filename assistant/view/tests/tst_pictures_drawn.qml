import QtQuick 2.9
import QtTest 1.2
import Tavik.Vellix 1.0
import "qrc:/view/BasicControl"

// The software backend draws no shader effect, and an item whose effect it cannot draw is not drawn
// at all. The guide's rounded pictures and the settings page must still show there: the test
// program runs this file once more with QT_QUICK_BACKEND=software.
TestCase {
    id: testCase
    name: "PicturesDrawn"
    when: windowShown
    width: 420
    height: 420
    visible: true

    ScreenRig {
        id: rig
    }

    RadiusImage {
        id: rounded
        x: 10
        y: 10
        width: 380
        height: 392
        source: "image://pictures/user_guid_bg_left_top.png"
    }

    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

    function cleanup() {
        rig.stop()
    }

    // The points of a picture grabbed with the item shown where it differs from the same place
    // grabbed with the item hidden.
    function changedPoints(item, grabbedItem, points) {
        item.visible = true
        waitForRendering(grabbedItem)
        var shown = grabImage(grabbedItem)
        item.visible = false
        waitForRendering(grabbedItem)
        var hidden = grabImage(grabbedItem)
        item.visible = true
        var changed = []
        for (var i = 0; i < points.length; ++i) {
            var p = points[i]
            if (String(shown.pixel(p.x, p.y)) !== String(hidden.pixel(p.x, p.y)))
                changed.push(p)
        }
        return changed
    }

    function test_rounded_picture_shows() {
        var middle = Qt.point(rounded.x + rounded.width / 2, rounded.y + rounded.height / 2)
        var corner = Qt.point(rounded.x, rounded.y)
        var changed = changedPoints(rounded, testCase, [middle, corner])
        verify(changed.indexOf(middle) >= 0, "the picture is drawn")
        // Where shader effects are drawn, the corner is cut off; elsewhere it stays square.
        compare(changed.indexOf(corner) >= 0, software)
    }

    function test_settings_page_shows() {
        rig.start()
        FE.userGuide = false
        FE.setConnectFrom(0)
        FE.setConnectState(true)
        FE.sigOtherRun()
        var main = rig.loader.mainwindow
        tryCompare(main, "visible", true)
        waitForRendering(main.contentItem)
        var page = rig.child(testCase, main, "pageLoader").item
        var pen = rig.child(testCase, main, "penImage")
        var centre = pen.mapToItem(main.contentItem, pen.width / 2, pen.height / 2)
        centre = Qt.point(Math.round(centre.x), Math.round(centre.y))
        // The background circle reaches the page's top left corner: it is drawn up to the
        // corner's radius, and the corner itself stays the page's own, rounded off, under both
        // backends.
        var corner = page.mapToItem(main.contentItem, 0, 0)
        corner = Qt.point(Math.round(corner.x), Math.round(corner.y))
        var besideCorner = Qt.point(corner.x + page.cornerRadius, corner.y + page.cornerRadius)
        var changed = changedPoints(page, main.contentItem, [centre, corner, besideCorner])
        verify(changed.indexOf(centre) >= 0, "the page and its pen are drawn")
        verify(changed.indexOf(besideCorner) >= 0, "the circle is drawn up to the corner")
        verify(changed.indexOf(corner) < 0, "the circle leaves the rounded corner alone")
    }
}
