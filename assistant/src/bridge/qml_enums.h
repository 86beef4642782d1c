#pragma once

#include <QObject>

// Holders that give QML the enumerations shared by FE and the screens (NoteColor.RED, ...). The
// values are the numbers that travel with the service's pushes; UpgradeStatus is the user
// interface's own mapping of the upgrade states.

class NoteColorClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum NoteColor { RED = 0, ORANGE, PURPLE, BLUE, DARK_GREEN, LIGHT_GREEN, WHITE, BLACK };
    Q_ENUM(NoteColor)
};

class NoteSizeClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum NoteSize { SMALL = 0, MID, BIG };
    Q_ENUM(NoteSize)
};

class ModeEnumClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum ModeEnum { AIR_MOUSE = 0, MAGNIFIER, FOCUS_LIGHT };
    Q_ENUM(ModeEnum)
};

class UpgradeStatusClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum UpgradeStatus { HAS_UPGRADE = 0, UPGRADING, UPGRADE_FAILED, NONE_UPGRADE };
    Q_ENUM(UpgradeStatus)
};

class ToatStatusClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum ToatStatus { SUCCESS = 0, WARNING, PROCESSING };
    Q_ENUM(ToatStatus)
};

class VoiceStateClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum VoiceStatus { LISTENNING = 0, ASR_RESULT, ACTION_RESULT, INVALID };
    Q_ENUM(VoiceStatus)
};
