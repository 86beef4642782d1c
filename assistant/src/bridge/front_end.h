/*
 * Declares the meeting point between the QML screens and the rest of the program, which holds the
 * last known value of everything the screens display. Values come in through the on... slots or
 * the property setters, are stored in a private field, and go out through that property's notify
 * signal. Wishes of the screens travel the other way: an invokable call or a setter emits a
 * request signal for others to act on. The configuration is read once, in the constructor, so it
 * must be filled before the object is made.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace Vorn {
// Declared only, so that users of this header do not pull in the configuration headers; a pointer,
// a reference and a shared_ptr member need no more.
class Configuration;
class LayeredConfiguration;
}  // namespace Vorn

// The one object the QML screens see of the program (the singleton FE): the user interface's
// state as properties, the service's events as slots, the screens' calls as request signals.
// Two settings live in the program's INI layer "application.datapath.ini".
class FrontEnd : public QObject {
    Q_OBJECT
    Q_PROPERTY(int battery READ battery WRITE setBattery NOTIFY sigBatteryChanged)
    Q_PROPERTY(
        bool connectState READ connectState WRITE setConnectState NOTIFY sigConnectStateChanged)
    Q_PROPERTY(int connectFrom READ connectFrom WRITE setConnectFrom NOTIFY sigConnectFrom)
    Q_PROPERTY(bool userGuide READ userGuide NOTIFY sigUserGuideChanged)
    Q_PROPERTY(bool functionkey READ functionkey WRITE setFunctionkey NOTIFY sigFunctionKey)
    Q_PROPERTY(int noteColor READ noteColor NOTIFY sigNoteColorChanged)
    Q_PROPERTY(int noteSize READ noteSize NOTIFY sigNoteSizeChanged)
    Q_PROPERTY(int currentMode READ currentMode WRITE setCurrentMode NOTIFY sigCurrentMode)
    Q_PROPERTY(bool airMouseShow READ airMouseShow WRITE setAirMouseShow NOTIFY sigAirMouseShow)
    Q_PROPERTY(int airMouseSize READ airMouseSize WRITE setAirMouseSize NOTIFY sigAirMouseSize)
    Q_PROPERTY(bool mainwindowShow READ mainwindowShow NOTIFY sigMainwindowShow)
    Q_PROPERTY(QStringList shortPressOptions READ shortPressOptions WRITE setShortPressOptions
                   NOTIFY sigFunctionShortPressOptions)
    Q_PROPERTY(QStringList longPressOptions READ longPressOptions WRITE setLongPressOptions NOTIFY
                   sigFunctionLongPressOptions)
    Q_PROPERTY(int shortPressIndex READ shortPressIndex WRITE setShortPressIndex NOTIFY
                   sigFunctionShortPressIndex)
    Q_PROPERTY(int longPressIndex READ longPressIndex WRITE setLongPressIndex NOTIFY
                   sigFunctionLongPressIndex)
    Q_PROPERTY(
        QString currentVersion READ currentVersion WRITE setCurrentVersion NOTIFY sigCurrentVersion)
    Q_PROPERTY(QString newVersion READ newVersion WRITE setNewVersion NOTIFY sigNewVersion)
    Q_PROPERTY(int upgradeStatus READ upgradeStatus WRITE setUpgradeStatus NOTIFY sigUpgradeStatus)
    Q_PROPERTY(int voiceStatus READ voiceStatus WRITE setVoiceStatus NOTIFY sigVoiceStatus)
    Q_PROPERTY(QString asrString READ asrString WRITE setAsrString NOTIFY sigAsrString)
    Q_PROPERTY(QString actionString READ actionString WRITE setActionString NOTIFY sigActionString)
    Q_PROPERTY(int firmwareUpgradeStatus READ firmwareUpgradeStatus WRITE setFirmwareUpgradeStatus
                   NOTIFY sigFirmwareUpgradeStatus)
    Q_PROPERTY(QString firmwareCurrentVersion READ firmwareCurrentVersion WRITE
                   setFirmwareCurrentVersion NOTIFY sigFirmwareCurrentVersion)
    Q_PROPERTY(QString firmwareNewVewion READ firmwareNewVewion WRITE setFirmwareNewVewion NOTIFY
                   sigFirmwareNewVersion)
    // Whether the service's latest check for a newer program (firmware) got no answer: the
    // update dialog must not claim the newest version then.
    Q_PROPERTY(bool upgradeCheckFailed READ upgradeCheckFailed NOTIFY sigUpgradeCheckFailed)
    Q_PROPERTY(bool firmwareCheckFailed READ firmwareCheckFailed NOTIFY sigFirmwareCheckFailed)

public:
    // The settings layer's name in the application's configuration.
    static constexpr const char* kSettingsLayer = "application.datapath.ini";
    // Whether the program was started with "--mainwindow": the main window shows at once.
    static bool MainWindowAskedFor(Vorn::Configuration& configuration);
    // Whether the first-run guide is still to be shown (the settings layer's mark; true when it
    // is missing or no boolean).
    static bool UserGuideAskedFor(Vorn::LayeredConfiguration& configuration);
    // The air-mouse ring's sizes the settings page offers; other values in the file are refused.
    static constexpr int kMinAirMouseSize = 50;
    // Both limits are themselves allowed: 50 and 150 are taken from the file, 49 and 151 give the
    // default.
    static constexpr int kMaxAirMouseSize = 150;

    // Reads its settings and arguments from the global application's configuration.
    explicit FrontEnd(QObject* parent = nullptr);
    // The same from the given configuration (null: none, every setting at its default).
    explicit FrontEnd(Vorn::LayeredConfiguration* configuration, QObject* parent = nullptr);

    // The getters return the stored field without asking anyone, so they are cheap enough for
    // bindings and show the last value told, not a fresh one.
    int battery() const { return battery_; }
    bool connectState() const { return connectState_; }
    int connectFrom() const { return connectFrom_; }
    // Goes from true to false at most once in an object's life, at the first connection, and has
    // no setter.
    bool userGuide() const { return userGuide_; }
    bool functionkey() const { return functionkey_; }
    int noteColor() const { return noteColor_; }
    int noteSize() const { return noteSize_; }
    int currentMode() const { return currentMode_; }
    bool airMouseShow() const { return airMouseShow_; }
    int airMouseSize() const { return airMouseSize_; }
    // Settled in the constructor from the arguments.
    bool mainwindowShow() const { return mainwindowShow_; }
    QStringList shortPressOptions() const { return shortPressOptions_; }
    QStringList longPressOptions() const { return longPressOptions_; }
    int shortPressIndex() const { return shortPressIndex_; }
    int longPressIndex() const { return longPressIndex_; }
    QString currentVersion() const { return currentVersion_; }
    QString newVersion() const { return newVersion_; }
    // An UpgradeStatusClass value. The argument of sigUpgradeStatus can be a raw state instead, so
    // a handler should read this property.
    int upgradeStatus() const { return upgradeStatus_; }
    int voiceStatus() const { return voiceStatus_; }
    QString asrString() const { return asrString_; }
    QString actionString() const { return actionString_; }
    int firmwareUpgradeStatus() const { return firmwareUpgradeStatus_; }
    QString firmwareCurrentVersion() const { return firmwareCurrentVersion_; }
    QString firmwareNewVewion() const { return firmwareNewVewion_; }
    bool upgradeCheckFailed() const { return upgradeCheckFailed_; }
    bool firmwareCheckFailed() const { return firmwareCheckFailed_; }

    // The setters down to setLongPressIndex emit their signal even for an equal value, so
    // setBattery(20) on a fresh object is still told. A handler must not call the same setter
    // again without a condition of its own.
    void setBattery(int value);
    void setConnectState(bool value);
    void setConnectFrom(int value);
    // Also emits sigSetFunctionKey as a request; use onFunctionkeyState to record a state without
    // asking for it.
    void setFunctionkey(bool value);
    void setCurrentMode(int value);
    void setAirMouseShow(bool value);
    // The one property setter that also writes to the settings layer, on every call; a failed
    // write is logged and the new size still holds.
    void setAirMouseSize(int value);
    void setShortPressOptions(const QStringList& value);
    void setLongPressOptions(const QStringList& value);
    void setShortPressIndex(int value);
    void setLongPressIndex(int value);
    // From here to setFirmwareNewVewion an equal value is ignored and no signal is sent.
    void setCurrentVersion(const QString& value);
    void setNewVersion(const QString& value);
    void setUpgradeStatus(int value);
    void setVoiceStatus(int value);
    void setAsrString(const QString& value);
    void setActionString(const QString& value);
    void setFirmwareUpgradeStatus(int value);
    void setFirmwareCurrentVersion(const QString& value);
    void setFirmwareNewVewion(const QString& value);

    // The note properties have no WRITE, so QML cannot assign them and has to call these two. Each
    // call announces its own value and then the colour and size as a pair.
    Q_INVOKABLE void setNoteColor(int color);
    Q_INVOKABLE void setNoteSize(int size);
    // The calls from here on return nothing and store nothing; a screen learns the result from
    // later property changes or toasts.
    Q_INVOKABLE void confirmConnect(QString name, QString address);
    Q_INVOKABLE void checkUpgrade();
    Q_INVOKABLE void appUpgrade();
    Q_INVOKABLE void upgradiFirmware();
    Q_INVOKABLE void funcSwitch(QString buttonName, int index);
    Q_INVOKABLE void funcAppPath(QString buttonName, int index, QString path);
    Q_INVOKABLE void funcUpdate();

signals:
    // The notify signals pass the value along, but QML bindings read the property again, so the
    // field must be set before the signal is emitted.
    void sigBatteryChanged(int value);
    void sigConnectStateChanged(bool value);
    void sigConnectFrom(int value);
    void sigUserGuideChanged(bool value);
    void sigFunctionKey(bool value);
    void sigNoteColorChanged(int value);
    void sigNoteSizeChanged(int value);
    void sigCurrentMode(int value);
    void sigAirMouseShow(bool value);
    void sigAirMouseSize(int value);
    void sigMainwindowShow(bool value);
    void sigFunctionShortPressOptions(QStringList value);
    void sigFunctionLongPressOptions(QStringList value);
    void sigFunctionShortPressIndex(int value);
    void sigFunctionLongPressIndex(int value);
    void sigCurrentVersion(QString value);
    void sigNewVersion(QString value);
    // Sent with a status by setUpgradeStatus and onVersionInfo, and with the raw state by
    // onUpgradeStatus; the same number can mean different things.
    void sigUpgradeStatus(int value);
    void sigVoiceStatus(int value);
    void sigAsrString(QString value);
    void sigActionString(QString value);
    // Always carries the stored UpgradeStatusClass value, also after a raw firmware state.
    void sigFirmwareUpgradeStatus(int value);
    void sigFirmwareCurrentVersion(QString value);
    void sigFirmwareNewVersion(QString value);
    void sigUpgradeCheckFailed(bool value);
    void sigFirmwareCheckFailed(bool value);

    // Emitted by setNoteColor and setNoteSize only, with both values, so a receiver needs no
    // memory of the other one.
    void sigNoteConfig(int color, int size);
    void sigOtherRun();
    void sigConnectConfirm(QString name, QString addr);
    void sigPairTimeout();
    // The type is a ToatStatusClass value; the upgrade slots use WARNING for failures and SUCCESS
    // for finished firmware.
    void sigToastMessage(QString message, int type);
    void sigShowOpenFunctionKeyNotice();
    void sigVoiceQuit();
    void sigSetFunctionKey(bool enable);
    void sigSetConnectConfirm(QString name, QString address);
    void sigRestartApp();
    void sigCheckUpgrade();
    void sigAppUpgrade();
    void sigUpgradeFirmware();
    void sigFuncSwitch(QString buttonName, int index);
    void sigFuncAppPath(QString buttonName, int index, QString path);
    void sigFuncUpdate();

public slots:
    // The slots record what has happened and emit no request signals, so connecting them to a
    // source of events cannot start a loop through the requests.
    void onBattery(int percentage);
    // Besides the state itself, the first true ends the first-run guide and saves that.
    void onConnectState(bool connected);
    void onConnectFrom(int from);
    void onShortPressIndex(int index);
    void onLongPressIndex(int index);
    void onShortPressOptions(QStringList options);
    void onLongPressOptions(QStringList options);
    void onFunctionkeyState(bool enable);
    void onFunctionkeySwitch(int mode);
    void onAirMouseState(bool show);
    void onNoteConfig(int color, int size);
    // The flag says whether the newer version can be installed. It does not override an upgrade in
    // progress: the versions are updated, the status stays UPGRADING.
    void onVersionInfo(QString local, QString lates, bool enable);
    // Takes a raw program state, not an UpgradeStatusClass value.
    void onUpgradeStatus(int status);
    // Which text the message fills depends on the status; for states without a text it is ignored.
    void onVoiceMessage(int status, QString message);
    void onFirmwareVersion(QString localVersion, QString newVersion, bool upgrade);
    // Takes a raw firmware state, whose numbers differ from the program's: 6 is a success here and
    // a failure there.
    void onFirmwareUpgradeState(int state);
    // Told only on a change, so a second failure in a row is silent; passing false clears the
    // mark.
    void onUpgradeCheckFailed(bool failed);
    void onFirmwareCheckFailed(bool failed);

private:
    // Shared by both constructors and meant to run once, before any connection is made, as it
    // emits nothing.
    void Init(Vorn::LayeredConfiguration* configuration);
    void ReadArguments(Vorn::Configuration& configuration);
    // These three templates are defined in the source file, so only the member functions there can
    // use them.
    template <typename Value>
    void SaveSetting(const char* key, Value value);
    template <typename Field, typename Value>
    void SetAndTell(Field& field, const Value& value, void (FrontEnd::*notify)(Field));
    template <typename Field, typename Value>
    void ChangeAndTell(Field& field, const Value& value, void (FrontEnd::*notify)(Field));

    // Null when there is no configuration or no settings layer. Changes then hold for this run
    // only, and each attempt to save is logged.
    std::shared_ptr<Vorn::Configuration> settings_;

    // The initial values below are what the screens show until the first event or setter call
    // replaces them.
    int battery_ = 20;
    bool connectState_ = false;
    int connectFrom_ = 0;
    bool userGuide_ = true;
    bool functionkey_ = false;
    // Colour and size are sent as a pair, so these defaults can go out too: setNoteSize(2) on a
    // fresh object emits sigNoteConfig(6, 2).
    int noteColor_ = 6;
    int noteSize_ = 1;
    int currentMode_ = 1;
    bool airMouseShow_ = false;
    // Must stay equal to kDefaultAirMouseSize in the source file and within the two limits above.
    int airMouseSize_ = 80;
    bool mainwindowShow_ = false;
    QStringList shortPressOptions_;
    QStringList longPressOptions_;
    int shortPressIndex_ = 0;
    int longPressIndex_ = 0;
    QString currentVersion_ = "1.0.0.0";
    QString newVersion_;
    // Holds a translated status: raw program state 4 is stored as UPGRADING. While it has that
    // value, version reports leave it alone.
    int upgradeStatus_ = 3;
    int voiceStatus_ = 0;
    QString asrString_;
    QString actionString_;
    int firmwareUpgradeStatus_ = 3;
    QString firmwareCurrentVersion_ = "1.0.0.0";
    QString firmwareNewVewion_;
    bool upgradeCheckFailed_ = false;
    bool firmwareCheckFailed_ = false;
};
