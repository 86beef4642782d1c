import QtQuick 2.9
import Tavik.Vellix 1.0

// What every screen test needs: a fresh root loader over a reset FE, and the clean-up of the
// windows it made.
Item {
    id: rig
    property var loader: null
    readonly property var slotNames: ["mainwindow", "confirmPopup", "connctionPopup", "modePopue",
        "airmousePopue", "voicePopue", "functionOpenNoticePopue"]

    function start() {
        FE.reset()
        TestDesktop.cursorX = 0
        TestDesktop.cursorY = 0
        var component = Qt.createComponent("qrc:/view/WindowLoader.qml")
        if (component.status !== Component.Ready)
            throw new Error("root does not load: " + component.errorString())
        loader = component.createObject(rig)
        return loader
    }

    function stop() {
        if (loader === null)
            return
        for (var i = 0; i < slotNames.length; ++i) {
            if (loader[slotNames[i]] !== null)
                loader[slotNames[i]].destroy()
        }
        loader.destroy()
        loader = null
    }

    // A named object inside a window: an item, or a timer or animation among its resources.
    function child(testCase, window, name) {
        return testCase.findChild(window.contentItem, name) || testCase.findChild(window, name)
    }

    // A test window standing in for the main window.
    function fakeMainWindow(x, y, width, height) {
        return Qt.createQmlObject("import QtQuick.Window 2.2; Window { x: " + x + "; y: " + y
                                  + "; width: " + width + "; height: " + height + " }", rig,
                                  "fakeMainWindow")
    }
}
