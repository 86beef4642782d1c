import QtQuick 2.9
import Tavik.Vellix 1.0
import "BasicControl"

// What each key of the pen does, written beside the numbered badges of the key guide's panel
// (details.png for the QX2 pen, qx1_userguide.png for the QX1 pen, drawn by tools/make_art.cpp
// with the same rows: the first 60 px from the top, one every 80 px). The QX2 pen's keys reach
// the service as its six hot keys; the QX1 pen's one key as a short or a long press, whose
// functions are the user's choice in the settings and are shown as chosen.
Item {
    id: legend
    width: 360
    height: 418

    property bool qx1: false

    readonly property int firstRow: 60
    readonly property int rowPitch: 80
    readonly property var qx2Keys: [
        { "name": "功能键", "lines": ["开启/关闭空鼠、放大镜或聚光灯", "双击切换空鼠/放大镜/聚光灯"] },
        { "name": "点击键", "lines": ["空鼠开启时，在光标处点击"] },
        { "name": "颜色键", "lines": ["批注时切换画笔颜色"] },
        { "name": "批注键", "lines": ["启动/退出批注"] },
    ]
    readonly property var qx1Keys: [
        { "name": "功能键", "lines": [
                "点按：" + chosen(FE.shortPressOptions, FE.shortPressIndex, "播放/退出PPT"),
                "长按：" + chosen(FE.longPressOptions, FE.longPressIndex, "启动/退出批注")] },
    ]
    readonly property var keys: qx1 ? qx1Keys : qx2Keys
    readonly property string note: qx1 ? "可在“功能键设置”中更改点按和长按的功能"
                                       : "双击切换前，请先打开“功能键-高级模式”"

    // The function the service says is chosen, or the pen's own default before it has said.
    function chosen(options, index, fallback) {
        var name = options && index >= 0 && index < options.length ? String(options[index]) : ""
        return name.length > 0 ? name : fallback
    }

    MyText {
        objectName: "keyGuideTitle"
        x: 26
        y: 22
        lineHeight: 1.0
        font.pixelSize: 16
        font.bold: true
        text: (legend.qx1 ? "VellixQX1" : "VellixQX2") + " 按键说明"
    }
    Repeater {
        model: legend.keys
        Column {
            id: row
            readonly property int row: index
            x: 60
            y: legend.firstRow + index * legend.rowPitch
            width: legend.width - x - 24
            spacing: 4
            MyText {
                objectName: "key" + index + "Name"
                lineHeight: 1.0
                height: 24
                font.pixelSize: 16
                text: modelData.name
            }
            Repeater {
                model: modelData.lines
                MyText {
                    objectName: "key" + row.row + "Line" + index
                    width: row.width
                    lineHeight: 1.0
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: "#55585C"
                    text: modelData
                }
            }
        }
    }
    MyText {
        objectName: "keyGuideNote"
        x: 26
        y: legend.firstRow + legend.keys.length * legend.rowPitch
        width: legend.width - 2 * x
        lineHeight: 1.0
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: "#7F848A"
        text: legend.note
    }
}
