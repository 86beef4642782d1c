import QtQuick 2.9

// Holds the selected choice of a group of radios (an item or null).
QtObject {
    property var selected: null
}
