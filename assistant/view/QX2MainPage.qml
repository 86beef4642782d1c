import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"
import "BasicControl/PenModel.js" as PenModel
import "BasicControl/ButtonChoices.js" as ButtonChoices

// The settings page: the pen and its key guide, and the settings of the connected model (QX2:
// brush, air-mouse size, function key; QX1: the functions of its two presses). A value pushed
// by the service only moves a control; only the user's own actions send requests.
Item {
    id: page

    readonly property bool connected: FE.connectState
    readonly property bool qx1: PenModel.isQx1(FE.connectFrom)
    property bool guideShown: false
    readonly property bool settingsEnabled: connected && !guideShown

    // The background circle. It is the only thing that reaches the page's corners, and the page
    // (a rectangle with rounded corners) clips only to its bounding box. So the circle is drawn in
    // three bands, each clipped to a rectangle of the page that leaves out the corners: one across
    // the middle, one along the top and one along the bottom between the corners. The corners show
    // the page's own rounded background. A rectangular clip is a scissor, and the bands share the
    // picture's texture: no shader program or texture of the circle's size to make before the
    // first frame, and the same drawing under both backends.
    readonly property int cornerRadius: 4
    Item {
        id: circle
        objectName: "backgroundCircle"
        x: -436
        y: -260
        width: 920
        height: 920
    }
    // Band 0 across the middle, 1 along the top, 2 along the bottom.
    function circleBand(band) {
        var r = cornerRadius
        if (band === 0)
            return Qt.rect(0, r, width, height - 2 * r)
        return Qt.rect(r, band === 1 ? 0 : height - r, width - 2 * r, r)
    }
    Repeater {
        model: 3
        delegate: Item {
            readonly property rect band: page.circleBand(index)
            x: band.x
            y: band.y
            width: band.width
            height: band.height
            clip: true
            Image {
                x: circle.x - parent.x
                y: circle.y - parent.y
                width: circle.width
                height: circle.height
                source: "image://pictures/backgroung_circle.png"
            }
        }
    }

    Image {
        objectName: "penImage"
        x: page.qx1 ? 90 : 20
        y: 70
        width: page.qx1 ? 256 : 400
        height: 380
        opacity: page.connected ? 1.0 : 0.4
        source: page.qx1 ? "image://pictures/device_detail_qx1.png"
                         : (page.guideShown ? "image://pictures/device_detail.png"
                                            : "image://pictures/device_online.png")
    }
    Rectangle {
        objectName: "notConnected"
        visible: !page.connected
        x: 158
        y: 240
        width: 120
        height: 40
        radius: 40
        color: Qt.rgba(0, 0, 0, 0.3)
        MyText {
            anchors.centerIn: parent
            text: "未接入Vellix"
            color: "#FFFFFF"
            font.pixelSize: 14
            lineHeight: 1.0
        }
    }

    BasicButton {
        id: keyGuideButton
        objectName: "keyGuideButton"
        x: 158
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 70
        width: 120
        height: 40
        font.pixelSize: 14
        borderWidth: 1
        borderColor: "#D2D7DB"
        normalColor: "transparent"
        text: page.guideShown ? "退出说明" : "按键说明"
        onClicked: {
            enabled = false
            if (page.guideShown) {
                page.guideShown = false
                hideGuide.start()
            } else {
                page.guideShown = true
                showGuide.start()
            }
        }
    }
    Image {
        id: guideImage
        objectName: "keyGuideImage"
        anchors.right: parent.right
        anchors.rightMargin: 40
        y: 80
        width: 360
        height: 418
        opacity: 0
        visible: opacity > 0
        // Decoded only while the guide is asked for or still fading out.
        source: !page.guideShown && !visible ? ""
                : page.qx1 ? "image://pictures/qx1_userguide.png" : "image://pictures/details.png"
    }
    // Made while the guide shows, as its picture is decoded only then.
    Loader {
        id: legendLoader
        x: guideImage.x
        y: guideImage.y
        active: page.guideShown || guideImage.visible
        sourceComponent: KeyGuideLegend {
            objectName: "keyGuideLegend"
            qx1: page.qx1
            opacity: guideImage.opacity
        }
    }

    SequentialAnimation {
        id: showGuide
        objectName: "showGuide"
        NumberAnimation { target: groups; property: "opacity"; to: 0; duration: 100 }
        ParallelAnimation {
            NumberAnimation { target: circle; property: "x"; to: -100; duration: 500 }
            NumberAnimation { target: circle; properties: "width,height"; to: 1080; duration: 500 }
        }
        PauseAnimation { duration: 100 }
        NumberAnimation { target: guideImage; property: "opacity"; to: 1; duration: 300 }
        ScriptAction { script: keyGuideButton.enabled = true }
    }
    SequentialAnimation {
        id: hideGuide
        objectName: "hideGuide"
        NumberAnimation { target: guideImage; property: "opacity"; to: 0; duration: 300 }
        PauseAnimation { duration: 100 }
        ParallelAnimation {
            NumberAnimation { target: circle; property: "x"; to: -436; duration: 500 }
            NumberAnimation { target: circle; properties: "width,height"; to: 920; duration: 500 }
        }
        NumberAnimation { target: groups; property: "opacity"; to: 1; duration: 100 }
        ScriptAction { script: keyGuideButton.enabled = true }
    }

    Item {
        id: groups
        objectName: "settingsGroups"
        anchors.fill: parent

        Column {
            id: brushGroup
            objectName: "brushGroup"
            visible: !page.qx1
            enabled: page.settingsEnabled
            opacity: enabled ? 1.0 : 0.4
            x: 534
            y: 120
            spacing: 16

            MyText {
                text: "批注设置"
                font.pixelSize: 16
                lineHeight: 1.0
            }
            MyRadioGroup {
                id: colorGroup
            }
            Row {
                spacing: 14
                Repeater {
                    id: colorChoices
                    model: [
                        { "value": NoteColor.RED, "color": "#FF1200" },
                        { "value": NoteColor.ORANGE, "color": "#FF8B00" },
                        { "value": NoteColor.PURPLE, "color": "#331EB5" },
                        { "value": NoteColor.BLUE, "color": "#306ED9" },
                        { "value": NoteColor.DARK_GREEN, "color": "#306C01" },
                        { "value": NoteColor.LIGHT_GREEN, "color": "#66D552" },
                        { "value": NoteColor.WHITE, "color": "#FFFFFF" },
                        { "value": NoteColor.BLACK, "color": "#000000" }
                    ]
                    ColorRadio {
                        objectName: "color" + modelData.value
                        group: colorGroup
                        color: modelData.color
                        innerBorder: modelData.value === NoteColor.WHITE
                        onRadioClicked: FE.setNoteColor(modelData.value)
                    }
                }
            }
            MyRadioGroup {
                id: sizeGroup
            }
            Row {
                spacing: 14
                Repeater {
                    id: sizeChoices
                    model: [
                        { "value": NoteSize.SMALL, "image": "image://pictures/brush_small.png" },
                        { "value": NoteSize.MID, "image": "image://pictures/brush_mid.png" },
                        { "value": NoteSize.BIG, "image": "image://pictures/brush_big.png" }
                    ]
                    SizeRadio {
                        objectName: "size" + modelData.value
                        group: sizeGroup
                        source: modelData.image
                        onRadioClicked: FE.setNoteSize(modelData.value)
                    }
                }
            }
        }

        Item {
            id: airMouseGroup
            objectName: "airMouseGroup"
            visible: !page.qx1
            x: 534
            y: 278
            width: 300
            height: 60

            MyText {
                id: sizeLabel
                objectName: "airMouseLabel"
                text: "空鼠大小:" + Math.round(slider.value) + "px"
                font.pixelSize: 16
                lineHeight: 1.0
            }
            AirmouseSlider {
                id: slider
                objectName: "airMouseSlider"
                anchors.top: sizeLabel.bottom
                anchors.topMargin: 16
                width: 300
                height: 16
                from: 50
                to: 150
                stepSize: 1
                value: FE.airMouseSize
                enabled: page.settingsEnabled
                opacity: page.connected ? 1.0 : 0.4
                // Only a release writes (saves and applies) the size.
                onPressedChanged: {
                    if (!pressed)
                        FE.airMouseSize = Math.round(value)
                }
            }
            Image {
                objectName: "airMousePreview"
                x: -196 - 16
                y: -60
                width: 196
                height: 180
                // Decoded only while the slider is held or the preview is fading out.
                source: slider.pressed || visible ? "image://pictures/bg_airmouse.png" : ""
                opacity: slider.pressed ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation { duration: 500 }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.round(slider.value)
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 10
                    border.color: "#FF4D00"
                }
            }
        }

        Item {
            id: functionKeyGroup
            objectName: "functionKeyGroup"
            visible: !page.qx1
            anchors.fill: parent

            Column {
                anchors.right: parent.right
                anchors.rightMargin: 164
                y: 384
                spacing: 4
                Row {
                    spacing: 8
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        source: "image://pictures/advance_button.png"
                    }
                    MyText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "功能键-高级模式"
                        font.pixelSize: 16
                        lineHeight: 1.0
                    }
                }
                MyText {
                    text: "双击切换空鼠/放大镜/聚光灯"
                    color: "#7F848A"
                    font.pixelSize: 14
                    lineHeight: 1.0
                }
            }
            MySwitch {
                objectName: "functionKeySwitch"
                anchors.right: parent.right
                anchors.rightMargin: 40
                y: 384
                checked: FE.functionkey
                enabled: page.settingsEnabled
                // A click, never a pushed state, writes (and so requests) the function key.
                onClicked: FE.functionkey = checked
            }
        }

        Column {
            id: qx1Group
            objectName: "qx1Group"
            visible: page.qx1
            x: 530
            y: 188
            width: page.width - 530 - 40
            spacing: 24

            MyText {
                text: "功能键设置"
                font.pixelSize: 16
                lineHeight: 1.0
            }
            PressRow {
                label: "点按："
                icon: "image://pictures/qx1Click.png"
                PressBoxLoader {
                    id: shortPressLoader
                    boxName: "shortPressBox"
                    anchors.right: parent.right
                    active: page.qx1
                    boxEnabled: page.settingsEnabled
                    onChosen: page.pressChosen("pressShort", entry)
                    onLoaded: page.showShortPress()
                }
            }
            PressRow {
                label: "长按："
                icon: "image://pictures/qx1Press.png"
                PressBoxLoader {
                    id: longPressLoader
                    boxName: "longPressBox"
                    anchors.right: parent.right
                    active: page.qx1
                    boxEnabled: page.settingsEnabled
                    onChosen: page.pressChosen("pressLong", entry)
                    onLoaded: page.showLongPress()
                }
            }
        }
    }

    // The user's pick in a press list: an application entry asks for the file first.
    function pressChosen(pressName, entry) {
        if (!entry)
            return
        if (ButtonChoices.opensApplication(entry.text)) {
            dialogLoader.active = true
            var dialog = dialogLoader.item
            dialog.pressName = pressName
            dialog.serviceIndex = entry.index
            dialog.open(page.Window.window)
        } else {
            FE.funcSwitch(pressName, entry.index)
        }
    }
    // Only a made drop-down (a QX1's) shows a list; a drop-down shows the lists once it is made.
    function showPress(loader, pressName, options, serviceIndex) {
        var box = loader.item
        if (box === null)
            return
        box.choices = ButtonChoices.entries(options)
        box.showServiceIndex(serviceIndex)
        console.log(pressName + " list: " + box.choices.length + " entries, showing "
                    + box.currentIndex + " (" + box.currentText + ")")
    }
    function showShortPress() {
        showPress(shortPressLoader, "pressShort", FE.shortPressOptions, FE.shortPressIndex)
    }
    function showLongPress() {
        showPress(longPressLoader, "pressLong", FE.longPressOptions, FE.longPressIndex)
    }
    function showBrush() {
        colorGroup.selected = colorChoices.itemAt(FE.noteColor)
        sizeGroup.selected = sizeChoices.itemAt(FE.noteSize)
    }

    // Made on first use: most pages never need it.
    Loader {
        id: dialogLoader
        active: false
        source: "ApplicationDialog.qml"
    }
    property alias applicationDialog: dialogLoader.item

    Component.onCompleted: {
        showBrush()
        showShortPress()
        showLongPress()
    }
    Connections {
        target: FE
        function onSigNoteColorChanged() {
            page.showBrush()
        }
        function onSigNoteSizeChanged() {
            page.showBrush()
        }
        function onSigFunctionShortPressOptions() {
            page.showShortPress()
        }
        function onSigFunctionShortPressIndex() {
            page.showShortPress()
        }
        function onSigFunctionLongPressOptions() {
            page.showLongPress()
        }
        function onSigFunctionLongPressIndex() {
            page.showLongPress()
        }
        function onSigShowOpenFunctionKeyNotice() {
            functionKeyHint.opacity = 0.9
            hintTimer.restart()
        }
    }

    Rectangle {
        id: functionKeyHint
        objectName: "functionKeyHint"
        anchors.centerIn: parent
        width: Math.ceil(hintText.implicitWidth) + 48
        height: 64
        radius: 4
        color: "#1C1D1E"
        opacity: 0
        visible: opacity > 0
        z: 100
        Behavior on opacity {
            NumberAnimation { duration: 100 }
        }
        MyText {
            id: hintText
            anchors.centerIn: parent
            text: "请先打开“功能键-高级模式”"
            color: "#FFFFFF"
            font.pixelSize: 16
            lineHeight: 1.0
        }
        Timer {
            id: hintTimer
            objectName: "hintTimer"
            interval: 3000
            onTriggered: functionKeyHint.opacity = 0
        }
    }
}
