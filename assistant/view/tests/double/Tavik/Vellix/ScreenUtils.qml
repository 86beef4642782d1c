import QtQml 2.2

// Test double: the primary screen's size from TestDesktop.
QtObject {
    readonly property int desktopWidth: TestDesktop.width
    readonly property int desktopHeight: TestDesktop.height
}
