import QtQml 2.2

// Test double of the program's enumeration holder of the same name.
QtObject {
    enum ModeEnum { AIR_MOUSE, MAGNIFIER, FOCUS_LIGHT }
}
