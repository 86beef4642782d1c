import QtQuick 2.9
import QtQuick.Window 2.2
import Tavik.Vellix 1.0
import "BasicControl"
import "BasicControl/PenModel.js" as PenModel

// The main window: title bar with the pen's state, the version menu and the connection guide, and
// the page area (the first-run guide, else the settings page). Closing it destroys it.
Window {
    id: mainWindow
    title: "VellixAssistant"
    width: 940
    height: 620
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
    color: "transparent"

    readonly property bool inGuide: FE.userGuide
    readonly property bool connected: FE.connectState
    // Without a pen the firmware status is the last pen's: only the program's counts then.
    readonly property bool upgrading: eitherStatusIs(UpgradeStatus.UPGRADING)
    readonly property bool hasUpgrade: eitherStatusIs(UpgradeStatus.HAS_UPGRADE)
    // The page is chosen once, when the window is made (not bound: the guide mark turns false
    // on the first connection, and the guide stays until the connection popup hides).
    property string page: ""
    property QtObject updateDialog: null

    function eitherStatusIs(status) {
        return FE.upgradeStatus === status
                || (connected && FE.firmwareUpgradeStatus === status)
    }
    function showToast(text, duration, type) {
        toasts.show(text, duration, type)
    }
    // Shown again when minimised, and raised with its dialogs and the windows that stay on top
    // above it, as no window manager may be there to keep them so.
    function comeForward() {
        windowStack.bringForward(mainWindow)
    }
    function openUpdateDialog(firmware) {
        versionMenu.shown = false
        var component = Qt.createComponent("UpdateWindow.qml")
        if (component.status !== Component.Ready) {
            console.warn("[component error] " + component.errorString())
            return
        }
        updateDialog = component.createObject(mainWindow, {
            "transientParent": mainWindow,
            "isFirmware": firmware,
            "currentVersion": firmware ? FE.firmwareCurrentVersion : FE.currentVersion,
            "newVersion": firmware ? FE.firmwareNewVewion : FE.newVersion,
            "showToastCallback": firmware ? mainWindow.showToast : null
        })
        if (updateDialog !== null) {
            updateDialog.x = mainWindow.x + (mainWindow.width - updateDialog.width) / 2
            updateDialog.y = mainWindow.y + (mainWindow.height - updateDialog.height) / 2
            updateDialog.show()
        }
    }

    onClosing: mainWindow.destroy()
    Component.onCompleted: {
        page = FE.userGuide ? "UserGuideP1.qml" : "QX2MainPage.qml"
        comeForward()
    }

    WindowStack {
        id: windowStack
    }

    Connections {
        target: FE
        function onSigConnectStateChanged(value) {
            if (!value)
                return
            mainWindow.comeForward()
            midPop.visible = true
        }
        function onSigToastMessage(message, type) {
            mainWindow.showToast(message, 1500, type)
            mainWindow.comeForward()
            console.log("toast shown, main window brought forward: " + message)
        }
    }

    // The shadow frame, stretched from its nine-patch picture.
    BorderImage {
        anchors.fill: parent
        source: "image://pictures/bg_940_620.png"
        border { left: 40; top: 40; right: 40; bottom: 40 }
    }

    Rectangle {
        id: content
        objectName: "content"
        width: 880
        height: 560
        anchors.centerIn: parent
        color: "#F8FBFF"
        radius: 4
        clip: true

        Loader {
            id: pageLoader
            objectName: "pageLoader"
            anchors.fill: parent
            source: mainWindow.page
        }
        Connections {
            target: pageLoader.item
            ignoreUnknownSignals: true
            function onFinished() {
                mainWindow.page = "UserGuideP3.qml"
            }
        }

        MouseArea {
            objectName: "titleBar"
            width: parent.width
            height: 48
            onPressed: mainWindow.startSystemMove()
        }
        Image {
            x: 12
            y: 12
            width: 24
            height: 24
            source: "image://pictures/logo_24.png"
        }
        MyText {
            x: 44
            y: 12
            height: 24
            text: "TavikVellix"
            font.pixelSize: 14
            lineHeight: 1.0
        }

        Rectangle {
            objectName: "separator"
            visible: mainWindow.connected && !mainWindow.inGuide
            x: 124
            y: 16
            width: 1
            height: 16
            color: "#D2D7DB"
        }
        MyText {
            objectName: "modelLabel"
            visible: mainWindow.connected && !mainWindow.inGuide
            x: 135
            y: 14
            text: PenModel.label(FE.connectFrom)
            font.pixelSize: 12
            lineHeight: 20
            lineHeightMode: Text.FixedHeight
        }
        Battery {
            objectName: "battery"
            visible: mainWindow.connected && !mainWindow.inGuide
            x: 124 + 84
            y: 18
            level: FE.battery
        }

        Row {
            id: guideLink
            objectName: "guideLink"
            visible: !mainWindow.inGuide
            anchors.right: rightRow.left
            anchors.rightMargin: 16
            y: 12
            height: 24
            spacing: 4
            MyText {
                anchors.verticalCenter: parent.verticalCenter
                text: "连接指南"
                font.pixelSize: 14
                lineHeight: 1.0
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: "image://pictures/common_help.png"
            }
        }
        MouseArea {
            objectName: "guideLinkArea"
            anchors.fill: guideLink
            enabled: guideLink.visible
            // A press outside the open guide has just closed it: this press does not reopen it.
            onPressed: {
                if (!connectionGuide.justHidden)
                    connectionGuide.shown = !connectionGuide.shown
            }
        }

        Row {
            id: rightRow
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            height: 24
            spacing: 4
            Row {
                objectName: "upgradingMark"
                visible: mainWindow.upgrading && !mainWindow.inGuide
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: "image://pictures/ic_update_16_16.png"
                }
                MyText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "更新中"
                    color: "#1D70F2"
                    font.pixelSize: 14
                    lineHeight: 1.0
                }
            }
            Image {
                objectName: "settingsButton"
                visible: !mainWindow.inGuide && !mainWindow.upgrading
                width: 24
                height: 24
                source: "image://pictures/common_setting.png"
                Rectangle {
                    objectName: "upgradeDot"
                    visible: mainWindow.hasUpgrade
                    anchors.right: parent.right
                    anchors.top: parent.top
                    width: 6
                    height: 6
                    radius: 3
                    color: "#FF3D3D"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        FE.checkUpgrade()
                        versionMenu.shown = true
                    }
                }
            }
            Image {
                objectName: "minimiseButton"
                width: 24
                height: 24
                source: "image://pictures/common_mini.png"
                MouseArea {
                    anchors.fill: parent
                    onClicked: mainWindow.showMinimized()
                }
            }
            Image {
                objectName: "closeButton"
                width: 24
                height: 24
                source: "image://pictures/common_close.png"
                MouseArea {
                    anchors.fill: parent
                    onClicked: mainWindow.close()
                }
            }
        }

        ConnectionMidPop {
            id: midPop
            objectName: "midPop"
            anchors.centerIn: parent
            z: 100
            onVisibleChanged: {
                if (!visible && mainWindow.page !== "QX2MainPage.qml")
                    mainWindow.page = "QX2MainPage.qml"
            }
        }

        Item {
            id: connectionGuide
            objectName: "connectionGuide"
            property bool shown: false
            property bool justHidden: false
            enabled: !mainWindow.inGuide
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 35
            z: 200
            width: 520
            height: 391
            opacity: shown && enabled ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation { duration: 300 }
            }

            // Made only while the guide shows: its pictures and its long bold texts (a font face
            // of their own) cost the start-up of a window that most users open without the guide.
            Loader {
                objectName: "connectionGuideContent"
                anchors.fill: parent
                active: connectionGuide.visible || connectionGuide.shown
                sourceComponent: Item {
                    Image {
                        anchors.fill: parent
                        source: "image://pictures/bg_guidance.png"
                    }
                    Item {
                        width: 500
                        height: 363
                        anchors.centerIn: parent
                        Image {
                            x: 30
                            y: 61
                            width: 60
                            height: 60
                            source: "image://pictures/connect_guid_ble.png"
                        }
                        MyText {
                            x: 120
                            y: 20
                            text: "无线蓝牙连接"
                            font.pixelSize: 16
                            font.bold: true
                            color: "#1C1D1E"
                        }
                        GuideText {
                            x: 120
                            y: 50
                            text: "1. 手持Vellix，靠近智能交互平板，按下Vellix任意键；\n2. 弹出连接窗口，点击【连接】；\n3. 如连接未成功，请靠近接收器，再长按上翻页+下翻页键5秒后指示灯（红、绿、蓝）交替闪烁后松手，即可自动连接。"
                        }
                        Rectangle {
                            x: 20
                            y: 182
                            width: 460
                            height: 1
                            color: "#E9ECF0"
                        }
                        Image {
                            x: 30
                            y: 245
                            width: 60
                            height: 60
                            source: "image://pictures/connect_guid_usb.png"
                        }
                        MyText {
                            x: 120
                            y: 203
                            text: "USB接收器连接"
                            font.pixelSize: 16
                            font.bold: true
                            color: "#1C1D1E"
                        }
                        GuideText {
                            x: 120
                            y: 233
                            text: "1. 将USB接收器插入交互智能平板前置USB口（防止信号衰减），靠近接收器，按下Vellix任意键，即可自动连；\n2. 如连接未成功，请靠近接收器，再长按上翻页+下翻页键5秒后指示灯（红、绿、蓝）交替闪烁后松手，即可自动连接。"
                        }
                    }
                }
            }
            InverseArea {
                anchors.fill: parent
                enabled: connectionGuide.shown
                onOutbound: {
                    connectionGuide.shown = false
                    connectionGuide.justHidden = true
                    Qt.callLater(function() { connectionGuide.justHidden = false })
                }
            }
        }

        Item {
            id: versionMenu
            objectName: "versionMenu"
            property bool shown: false
            enabled: !mainWindow.inGuide
            anchors.right: parent.right
            anchors.rightMargin: 28
            y: 36
            z: 200
            width: 120
            height: 108
            opacity: shown && enabled ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation { duration: 300 }
            }

            // Made only while the menu shows, like the connection guide.
            Loader {
                objectName: "versionMenuContent"
                anchors.fill: parent
                active: versionMenu.visible || versionMenu.shown
                sourceComponent: Item {
                    Image {
                        anchors.fill: parent
                        source: "image://pictures/model_update.png"
                    }
                    Column {
                        anchors.centerIn: parent
                        UpgradeButton {
                            objectName: "programEntry"
                            text: "软件更新"
                            marked: FE.upgradeStatus === UpgradeStatus.HAS_UPGRADE
                                    || FE.upgradeStatus === UpgradeStatus.UPGRADING
                            onMyClicked: mainWindow.openUpdateDialog(false)
                        }
                        UpgradeButton {
                            objectName: "firmwareEntry"
                            text: "固件升级"
                            enabled: mainWindow.connected
                            marked: FE.firmwareUpgradeStatus === UpgradeStatus.HAS_UPGRADE
                                    || FE.firmwareUpgradeStatus === UpgradeStatus.UPGRADING
                            onMyClicked: mainWindow.openUpdateDialog(true)
                        }
                    }
                }
            }
            InverseArea {
                anchors.fill: parent
                enabled: versionMenu.shown
                onOutbound: versionMenu.shown = false
            }
        }

        ToastManager {
            id: toasts
            objectName: "toasts"
            anchors.fill: parent
            anchors.topMargin: 66
            z: 1000
        }
    }
}
