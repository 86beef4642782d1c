pragma Singleton
import QtQml 2.2

// The cursor position and primary-screen size the doubles of MousePosition and ScreenUtils report.
QtObject {
    property int cursorX: 0
    property int cursorY: 0
    property int width: 640
    property int height: 480
}
