import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"

// The update dialog, for the program or (isFirmware) for the pen's firmware: the versions and
// one button that upgrades or closes.
Window {
    id: dialog
    width: 400
    height: 300
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    modality: Qt.WindowModal
    color: "transparent"

    property bool isFirmware: false
    property string currentVersion: ""
    property string newVersion: ""
    property var showToastCallback: null

    readonly property int status: isFirmware ? FE.firmwareUpgradeStatus : FE.upgradeStatus
    readonly property bool hasUpgrade: status === UpgradeStatus.HAS_UPGRADE
    readonly property bool upgrading: status === UpgradeStatus.UPGRADING
    // The service's latest check got no answer: whether this is the newest version is not known.
    readonly property bool checkFailed: isFirmware ? FE.firmwareCheckFailed : FE.upgradeCheckFailed
    // Set by a click that starts an upgrade, until the dialog closes.
    property bool requested: false

    onClosing: dialog.destroy()
    onVisibleChanged: tellTitle()

    function tellTitle() {
        if (dialog.visible)
            console.log((isFirmware ? "firmware" : "program") + " update dialog: " + titleText.text)
    }

    function finish() {
        dialog.close()
    }

    Connections {
        target: FE
        function onSigToastMessage(message, type) {
            dialog.finish()
        }
        function onSigConnectStateChanged(value) {
            if (value)
                return
            if (FE.firmwareUpgradeStatus === UpgradeStatus.UPGRADING
                    && typeof dialog.showToastCallback === "function")
                dialog.showToastCallback("连接断开,升级失败", 1500, 1)
            dialog.finish()
        }
    }

    Image {
        anchors.fill: parent
        source: "image://pictures/bg_shadow2.png"
    }
    Rectangle {
        width: 360
        height: 260
        anchors.centerIn: parent
        radius: 8
        color: "#FFFFFF"

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            width: 60
            height: 60
            source: "image://pictures/logo_60.png"
        }
        MyText {
            id: titleText
            objectName: "updateTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 112
            lineHeight: 1.0
            font.pixelSize: 18
            color: "#1C1D1E"
            text: (dialog.hasUpgrade || dialog.upgrading)
                  ? (dialog.isFirmware ? "检测到新固件v" : "检测到新版本v") + dialog.newVersion
                  : dialog.checkFailed
                    ? (dialog.isFirmware ? "检查固件更新失败，请稍后重试" : "检查更新失败，请稍后重试")
                    : (dialog.isFirmware ? "已是最新固件" : "已是最新版本 ")
            // The log tells what the user was told.
            onTextChanged: dialog.tellTitle()
        }
        MyText {
            objectName: "updateCurrent"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 139
            lineHeight: 1.0
            font.pixelSize: 14
            color: "#7F848A"
            text: "当前版本：v" + dialog.currentVersion
        }
        BasicButtonBlue {
            id: action
            objectName: "updateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 191
            width: 100
            height: 40
            font.pixelSize: 16
            // The dialog's own upgrade decides, not the other one's.
            enabled: !dialog.upgrading && !dialog.requested
            opacity: enabled ? 1.0 : 0.4
            text: !enabled ? (dialog.isFirmware ? "升级中..." : "更新中...")
                           : dialog.hasUpgrade ? (dialog.isFirmware ? "升级" : "更新") : "好的"
            onClicked: {
                if (!dialog.hasUpgrade) {
                    dialog.finish()
                    return
                }
                dialog.requested = true
                if (dialog.isFirmware)
                    FE.upgradiFirmware()
                else
                    FE.appUpgrade()
            }
        }
        Image {
            objectName: "updateClose"
            width: 24
            height: 24
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            visible: !dialog.upgrading
            source: "image://pictures/common_close.png"
            MouseArea {
                anchors.fill: parent
                onClicked: dialog.finish()
            }
        }
    }
}
