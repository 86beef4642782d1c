pragma Singleton
import QtQml 2.2

// Test double of the program's FE: the same properties, signals and methods. The set* functions
// act like the program's slots (store, then emit the notify signal even when unchanged); calls
// the screens make are recorded in `calls`.
QtObject {
    property int battery: 20
    property bool connectState: false
    property int connectFrom: 0
    property bool userGuide: true
    property bool functionkey: false
    property int noteColor: 6
    property int noteSize: 1
    property int currentMode: 1
    property bool airMouseShow: false
    property int airMouseSize: 80
    property bool mainwindowShow: false
    property var shortPressOptions: []
    property var longPressOptions: []
    property int shortPressIndex: 0
    property int longPressIndex: 0
    property string currentVersion: "1.0.0.0"
    property string newVersion: ""
    property int upgradeStatus: 3
    property int voiceStatus: 0
    property string asrString: ""
    property string actionString: ""
    property int firmwareUpgradeStatus: 3
    property string firmwareCurrentVersion: "1.0.0.0"
    property string firmwareNewVewion: ""
    property bool upgradeCheckFailed: false
    property bool firmwareCheckFailed: false

    signal sigBatteryChanged(int value)
    signal sigConnectStateChanged(bool value)
    signal sigConnectFrom(int value)
    signal sigUserGuideChanged(bool value)
    signal sigFunctionKey(bool value)
    signal sigNoteColorChanged(int value)
    signal sigNoteSizeChanged(int value)
    signal sigCurrentMode(int value)
    signal sigAirMouseShow(bool value)
    signal sigAirMouseSize(int value)
    signal sigMainwindowShow(bool value)
    signal sigFunctionShortPressOptions(var value)
    signal sigFunctionLongPressOptions(var value)
    signal sigFunctionShortPressIndex(int value)
    signal sigFunctionLongPressIndex(int value)
    signal sigCurrentVersion(string value)
    signal sigNewVersion(string value)
    signal sigUpgradeStatus(int value)
    signal sigVoiceStatus(int value)
    signal sigAsrString(string value)
    signal sigActionString(string value)
    signal sigFirmwareUpgradeStatus(int value)
    signal sigFirmwareCurrentVersion(string value)
    signal sigFirmwareNewVersion(string value)
    signal sigUpgradeCheckFailed(bool value)
    signal sigFirmwareCheckFailed(bool value)

    signal sigNoteConfig(int color, int size)
    signal sigOtherRun
    signal sigConnectConfirm(string name, string addr)
    signal sigPairTimeout
    signal sigToastMessage(string message, int type)
    signal sigShowOpenFunctionKeyNotice
    signal sigVoiceQuit
    signal sigSetFunctionKey(bool enable)
    signal sigSetConnectConfirm(string name, string address)
    signal sigRestartApp
    signal sigCheckUpgrade
    signal sigAppUpgrade
    signal sigUpgradeFirmware
    signal sigFuncSwitch(string buttonName, int index)
    signal sigFuncAppPath(string buttonName, int index, string path)
    signal sigFuncUpdate

    // What the screens called, oldest first: [method name, arguments...]. Writes of the two
    // writable settings count as calls; values the tests push (below) do not.
    property var calls: []
    property bool pushing: false

    onFunctionkeyChanged: {
        if (!pushing)
            record(["functionkey", functionkey])
    }
    onAirMouseSizeChanged: {
        if (!pushing)
            record(["airMouseSize", airMouseSize])
    }

    function record(entry) {
        calls = calls.concat([entry])
    }

    // Back to the program's start values, between tests.
    function reset() {
        pushing = true
        battery = 20
        connectState = false
        connectFrom = 0
        userGuide = true
        functionkey = false
        noteColor = 6
        noteSize = 1
        currentMode = 1
        airMouseShow = false
        airMouseSize = 80
        mainwindowShow = false
        shortPressOptions = []
        longPressOptions = []
        shortPressIndex = 0
        longPressIndex = 0
        currentVersion = "1.0.0.0"
        newVersion = ""
        upgradeStatus = 3
        firmwareUpgradeStatus = 3
        firmwareCurrentVersion = "1.0.0.0"
        firmwareNewVewion = ""
        upgradeCheckFailed = false
        firmwareCheckFailed = false
        pushing = false
        voiceStatus = 0
        asrString = ""
        actionString = ""
        calls = []
    }

    // Like the program's connection slot: the first connection ends the guide.
    function setConnectState(value) {
        if (userGuide && value) {
            userGuide = false
            sigUserGuideChanged(false)
        }
        connectState = value
        sigConnectStateChanged(value)
    }
    function setBattery(value) {
        battery = value
        sigBatteryChanged(value)
    }
    // Values the service pushes: set without counting as the screens' writes.
    function pushFunctionkey(value) {
        pushing = true
        functionkey = value
        pushing = false
        sigFunctionKey(value)
    }
    function pushNoteConfig(color, size) {
        noteColor = color
        sigNoteColorChanged(color)
        noteSize = size
        sigNoteSizeChanged(size)
    }
    function pushButtonLists(shortOptions, longOptions, shortIndex, longIndex) {
        shortPressOptions = shortOptions
        sigFunctionShortPressOptions(shortOptions)
        longPressOptions = longOptions
        sigFunctionLongPressOptions(longOptions)
        shortPressIndex = shortIndex
        sigFunctionShortPressIndex(shortIndex)
        longPressIndex = longIndex
        sigFunctionLongPressIndex(longIndex)
    }
    function setUpgradeStatuses(program, firmware) {
        upgradeStatus = program
        sigUpgradeStatus(program)
        firmwareUpgradeStatus = firmware
        sigFirmwareUpgradeStatus(firmware)
    }
    function setCheckFailures(program, firmware) {
        upgradeCheckFailed = program
        sigUpgradeCheckFailed(program)
        firmwareCheckFailed = firmware
        sigFirmwareCheckFailed(firmware)
    }
    function setConnectFrom(value) {
        connectFrom = value
        sigConnectFrom(value)
    }
    function setCurrentMode(value) {
        currentMode = value
        sigCurrentMode(value)
    }
    function setAirMouseShow(value) {
        airMouseShow = value
        sigAirMouseShow(value)
    }
    // Like the program's voice slot: the status, then the texts it carries.
    function voiceMessage(status, message) {
        voiceStatus = status
        sigVoiceStatus(status)
        if (status === 0) {
            asrString = ""
            actionString = ""
        } else if (status === 1 || status === 3) {
            asrString = message
            actionString = ""
        } else if (status === 2) {
            actionString = message
        }
    }

    function setNoteColor(color) {
        record(["setNoteColor", color])
        noteColor = color
        sigNoteColorChanged(color)
        sigNoteConfig(color, noteSize)
    }
    function setNoteSize(size) {
        record(["setNoteSize", size])
        noteSize = size
        sigNoteSizeChanged(size)
        sigNoteConfig(noteColor, size)
    }
    function confirmConnect(name, address) {
        record(["confirmConnect", name, address])
        sigSetConnectConfirm(name, address)
    }
    function checkUpgrade() {
        record(["checkUpgrade"])
    }
    function appUpgrade() {
        record(["appUpgrade"])
    }
    function upgradiFirmware() {
        record(["upgradiFirmware"])
    }
    function funcSwitch(buttonName, index) {
        record(["funcSwitch", buttonName, index])
    }
    function funcAppPath(buttonName, index, path) {
        record(["funcAppPath", buttonName, index, path])
    }
    function funcUpdate() {
        record(["funcUpdate"])
    }
}
