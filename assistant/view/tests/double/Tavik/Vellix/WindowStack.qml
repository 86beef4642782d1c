import QtQml 2.2

// Test double: brings the window alone forward.
QtObject {
    function bringForward(window) {
        window.raise()
        window.requestActivate()
    }
}
