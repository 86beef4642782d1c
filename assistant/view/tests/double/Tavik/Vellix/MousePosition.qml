import QtQml 2.2

// Test double: the cursor is wherever TestDesktop says.
QtObject {
    readonly property int x: TestDesktop.cursorX
    readonly property int y: TestDesktop.cursorY
}
