import QtQuick 2.9
import Tavik.Vellix 1.0

// The invisible root: creates each window when FE reports its event. Every slot is null until its
// window exists and becomes null again when the window destroys itself.
Item {
    id: loader
    visible: false

    property QtObject mainwindow: null
    property QtObject confirmPopup: null
    property QtObject connctionPopup: null
    property QtObject modePopue: null
    property QtObject airmousePopue: null
    property QtObject voicePopue: null
    property QtObject functionOpenNoticePopue: null

    // A window without parent, or null (logged) when its file does not load.
    function createWindow(file, properties) {
        var component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn("[component error] " + component.errorString())
            return null
        }
        var window = component.createObject(null, properties || {})
        if (window === null)
            console.warn("[component error] " + file + " could not be created")
        return window
    }

    function showMainWindow() {
        if (mainwindow === null)
            mainwindow = createWindow("BasickWindow.qml")
        if (mainwindow !== null) {
            mainwindow.show()
            console.log("main window shown")
        }
    }

    Component.onCompleted: {
        if (FE.mainwindowShow)
            showMainWindow()
    }

    Connections {
        target: FE

        function onSigOtherRun() {
            loader.showMainWindow()
        }

        function onSigConnectConfirm(name, addr) {
            if (loader.confirmPopup !== null)
                return
            var prompt = loader.createWindow("ConnectionConfirmPopue.qml",
                                             { penName: name, penAddr: addr })
            if (prompt === null)
                return
            if (loader.mainwindow !== null) {
                prompt.x = loader.mainwindow.x + (loader.mainwindow.width - prompt.width) / 2
                prompt.y = loader.mainwindow.y + (loader.mainwindow.height - prompt.height) / 2
            }
            loader.confirmPopup = prompt
            prompt.show()
        }

        function onSigConnectStateChanged(value) {
            if (loader.mainwindow !== null)
                return
            if (loader.connctionPopup === null)
                loader.connctionPopup = loader.createWindow("ConnectionPop.qml")
            if (loader.connctionPopup !== null)
                loader.connctionPopup.popShow()
        }

        function onSigCurrentMode(value) {
            if (loader.modePopue === null)
                loader.modePopue = loader.createWindow("ModeSwitchWindow.qml")
            if (loader.modePopue !== null)
                loader.modePopue.show()
        }

        function onSigAirMouseShow(value) {
            if (!value)
                return
            if (loader.airmousePopue === null)
                loader.airmousePopue = loader.createWindow("Airmouse.qml")
            if (loader.airmousePopue !== null)
                loader.airmousePopue.show()
        }

        function onSigVoiceStatus(value) {
            if (loader.voicePopue === null)
                loader.voicePopue = loader.createWindow("VoiceAssistant.qml")
            if (loader.voicePopue !== null)
                loader.voicePopue.show()
        }

        function onSigShowOpenFunctionKeyNotice() {
            if (loader.mainwindow !== null || loader.functionOpenNoticePopue !== null)
                return
            loader.functionOpenNoticePopue = loader.createWindow("FunctionKeyOpenNoticePopup.qml")
            if (loader.functionOpenNoticePopue !== null)
                loader.functionOpenNoticePopue.show()
        }
    }
}
