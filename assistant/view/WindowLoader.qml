import QtQuick 2.12
import QtQuick.Window 2.2
import Tavik.Vellix 1.0

// The root of the screens: it uses FE at once (which ties the bridge to the service link) and
// shows the main window when asked, on a second start of the program among others.
Item {
    id: root
    property var mainWindow: null

    Component {
        id: mainWindowComponent
        Window {
            title: "VellixAssistant"
            width: 800
            height: 600
        }
    }

    function showMainWindow() {
        if (!mainWindow) {
            mainWindow = mainWindowComponent.createObject(root)
        }
        mainWindow.show()
        mainWindow.raise()
        mainWindow.requestActivate()
        console.log("main window shown")
    }

    Connections {
        target: FE
        function onSigOtherRun() { root.showMainWindow() }
    }

    Component.onCompleted: {
        if (FE.mainwindowShow) {
            root.showMainWindow()
        }
    }
}
