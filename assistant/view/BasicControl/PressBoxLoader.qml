import QtQuick 2.9

// A press's drop-down, made only while active: only a QX1 shows it, and it is the one control
// of the settings page that needs the control style. Loaded from its file, so that neither the
// drop-down nor the style is read before a QX1 needs them.
Loader {
    id: loader
    property string boxName
    property bool boxEnabled: true
    signal chosen(var entry)

    source: "ButtonFunctionBox.qml"
    onLoaded: {
        item.objectName = loader.boxName
        item.enabled = Qt.binding(function() { return loader.boxEnabled })
        item.chosen.connect(loader.chosen)
    }
}
