import QtQuick 2.9

// The soft shadow of a rounded box, as a Gaussian blur of the box's outline would cast it, drawn as
// rings of translucent rounded rectangles instead of a shader: both Qt Quick backends draw it, and
// the software one loads no GL driver for it. Fill the box with it and place it before the box.
Item {
    id: shadow
    // How far the shadow reaches beyond the box, in pixels (the blur radius).
    property int blur: 2
    property real boxRadius: 0
    property color color: Qt.rgba(0, 0, 0, 0.5)

    // The spread of the blur for that radius.
    readonly property real deviation: (blur + 1) / 3.3333

    // Share of the shadow's colour at that distance outside the box's edge: a blurred step edge.
    function coverAt(distance) {
        var x = distance / (deviation * Math.SQRT2)
        // erfc(x) for x >= 0 (Abramowitz and Stegun 7.1.26, error below 1.5e-7).
        var t = 1 / (1 + 0.3275911 * x)
        var erfc = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741
                   + t * (-1.453152027 + t * 1.061405429)))) * Math.exp(-x * x)
        return shadow.color.a * erfc / 2
    }

    Repeater {
        model: shadow.blur
        // The outermost ring first; each ring adds what the shadow gains one pixel nearer the box.
        Rectangle {
            readonly property int spread: shadow.blur - index
            readonly property real outer: spread < shadow.blur ? shadow.coverAt(spread + 0.5) : 0
            anchors.fill: parent
            anchors.margins: -spread
            radius: shadow.boxRadius + spread
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                           1 - (1 - shadow.coverAt(spread - 0.5)) / (1 - outer))
        }
    }
}
