import QtQuick 2.9
import QtQuick.Dialogs 1.2
import Tavik.Vellix 1.0
import "BasicControl/ButtonChoices.js" as ButtonChoices

// The choice of an application for a press. A file of its own, so that the dialog module (and the
// widget and older control libraries under it) loads only when the dialog is first asked for.
FileDialog {
    objectName: "applicationDialog"
    property string pressName: ""
    property int serviceIndex: -1
    title: "选择应用程序"
    folder: shortcuts.desktop
    // Any file: the service starts an executable program and opens a document with the program
    // the desktop has for it, and refuses what it can do neither with.
    nameFilters: ["应用程序和文档 (*)"]
    selectMultiple: false
    onAccepted: FE.funcAppPath(pressName, serviceIndex, ButtonChoices.localPath(fileUrl))
    // The service sends its real choice again, which puts the list back.
    onRejected: FE.funcUpdate()
}
