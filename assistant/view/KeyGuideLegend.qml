import QtQuick 2.9
import Tavik.Vellix 1.0
import "BasicControl"

// Every key of the pen, in words, laid over the key guide's panel (details.png for the QX2 pen,
// qx1_userguide.png for the QX1 pen): a row a key, with the number the pen picture
// (device_detail.png, device_detail_qx1.png, drawn by tools/make_art.cpp) gives it, its name and
// what it does. The numbers run down the pen: the round blue key first, then the small keys, the
// two page keys last. The rows are stacked by their height, so that a key whose lines wrap pushes
// the next one down. The QX2 pen's function, click, colour and annotation keys reach the service
// as its six hot keys, its voice key as microphone audio; the QX1 pen's function key as a short or
// a long press, whose functions are the user's choice in the settings and are shown as chosen.
Item {
    id: legend
    width: 360
    height: 418

    property bool qx1: false

    readonly property var pageKeys: [
        { "name": "上翻页键", "lines": ["翻到上一页"] },
        { "name": "下翻页键", "lines": ["翻到下一页"] },
    ]
    readonly property var qx2Keys: [
        { "name": "语音键", "lines": ["按住向语音助手说话，松开结束"] },
        { "name": "功能键", "lines": ["开启/关闭空鼠、放大镜或聚光灯", "双击切换空鼠/放大镜/聚光灯"] },
        { "name": "点击键", "lines": ["空鼠开启时，在光标处点击"] },
        { "name": "颜色键", "lines": ["批注时切换画笔颜色"] },
        { "name": "批注键", "lines": ["启动/退出批注"] },
    ].concat(pageKeys)
    readonly property var qx1Keys: [
        { "name": "功能键", "lines": [
                "点按：" + chosen(FE.shortPressOptions, FE.shortPressIndex, "播放/退出PPT"),
                "长按：" + chosen(FE.longPressOptions, FE.longPressIndex, "启动/退出批注")] },
    ].concat(pageKeys)
    readonly property var keys: qx1 ? qx1Keys : qx2Keys
    readonly property var notes: [
        qx1 ? "可在“功能键设置”中更改点按和长按的功能" : "双击切换前，请先打开“功能键-高级模式”",
        "同时长按上翻页+下翻页键5秒，指示灯交替闪烁后松手，即可重新连接",
    ]

    // The panel picture's white paper, inside its 8-pixel shadow: every text stays on it.
    readonly property rect paper: Qt.rect(8, 8, width - 16, height - 16)
    readonly property int margin: 24
    readonly property int nameWidth: 68

    // The function the service says is chosen, or the pen's own default before it has said.
    function chosen(options, index, fallback) {
        var name = options && index >= 0 && index < options.length ? String(options[index]) : ""
        return name.length > 0 ? name : fallback
    }

    MyText {
        id: title
        objectName: "keyGuideTitle"
        x: legend.margin
        y: 22
        lineHeight: 1.0
        font.pixelSize: 16
        font.bold: true
        text: (legend.qx1 ? "VellixQX1" : "VellixQX2") + " 按键说明"
    }
    Column {
        id: rows
        objectName: "keyGuideRows"
        x: legend.margin
        y: 58
        width: legend.width - 2 * legend.margin
        spacing: 10
        Repeater {
            model: legend.keys
            Row {
                id: row
                objectName: "key" + index
                readonly property int key: index
                width: rows.width
                spacing: 8
                // The number the pen picture gives the key.
                Rectangle {
                    width: 20
                    height: 20
                    radius: 10
                    color: "#1D70F2"
                    MyText {
                        objectName: "key" + row.key + "Number"
                        anchors.centerIn: parent
                        lineHeight: 1.0
                        font.pixelSize: 13
                        color: "#FFFFFF"
                        text: row.key + 1
                    }
                }
                MyText {
                    objectName: "key" + row.key + "Name"
                    width: legend.nameWidth
                    lineHeight: 1.0
                    verticalAlignment: Text.AlignTop
                    font.pixelSize: 15
                    text: modelData.name
                }
                Column {
                    width: row.width - x
                    spacing: 2
                    Repeater {
                        model: modelData.lines
                        MyText {
                            objectName: "key" + row.key + "Line" + index
                            width: parent.width
                            lineHeight: 1.0
                            verticalAlignment: Text.AlignTop
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: "#55585C"
                            text: modelData
                        }
                    }
                }
            }
        }
    }
    Column {
        objectName: "keyGuideNotes"
        x: legend.margin
        y: rows.y + rows.height + 16
        width: rows.width
        spacing: 4
        Repeater {
            model: legend.notes
            MyText {
                objectName: "keyGuideNote" + index
                width: parent.width
                lineHeight: 1.0
                verticalAlignment: Text.AlignTop
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: "#7F848A"
                text: modelData
            }
        }
    }
}
