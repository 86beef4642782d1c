import QtQuick 2.9
import Tavik.Vellix 1.0

// The choice of an application for a press: the program's file picker (ApplicationPicker), made
// on first use by the settings page.
ApplicationPicker {
    objectName: "applicationDialog"
    property string pressName: ""
    property int serviceIndex: -1
    title: "选择应用程序"
    // Any file: the service starts an executable program and opens a document with the program
    // the desktop has for it, and refuses what it can do neither with.
    nameFilters: ["应用程序和文档 (*)"]
    onAccepted: FE.funcAppPath(pressName, serviceIndex, path)
    // The service sends its real choice again, which puts the list back.
    onRejected: FE.funcUpdate()
}
