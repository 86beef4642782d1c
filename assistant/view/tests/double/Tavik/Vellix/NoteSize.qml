import QtQml 2.2

// Test double of the program's enumeration holder of the same name.
QtObject {
    enum NoteSize { SMALL, MID, BIG }
}
