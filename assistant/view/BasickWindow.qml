import QtQuick 2.9
import QtQuick.Window 2.2

// The main window's frame; its pages come with the settings screens.
Window {
    title: "VellixAssistant"
    width: 800
    height: 600
}
