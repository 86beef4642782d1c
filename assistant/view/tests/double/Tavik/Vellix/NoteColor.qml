import QtQml 2.2

// Test double of the program's enumeration holder of the same name.
QtObject {
    enum NoteColor { RED, ORANGE, PURPLE, BLUE, DARK_GREEN, LIGHT_GREEN, WHITE, BLACK }
}
