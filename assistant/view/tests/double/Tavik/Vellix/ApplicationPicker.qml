import QtQml 2.2

// Test double of the program's application picker: the same properties, signals and methods;
// `openedOver` is the window it was last opened over, and the tests answer for the user with
// choose(path) and close().
QtObject {
    property string title: ""
    property var nameFilters: []
    property bool visible: false
    property var openedOver: null

    signal accepted(string path)
    signal rejected

    function open(over) {
        openedOver = over
        visible = true
    }
    function close() {
        if (!visible)
            return
        visible = false
        rejected()
    }
    function choose(path) {
        visible = false
        accepted(path)
    }
}
