/*
 * Loads the interface's starting values from the configuration, then turns incoming events and
 * screen calls into stored fields and the signals that announce them. Construction runs Init,
 * which takes the air-mouse size and the guide mark from the settings layer and the main-window
 * flag from the program arguments. Later changes often end in one of two helpers: SetAndTell
 * announces even an equal value, ChangeAndTell only a different one. Raw upgrade states first pass
 * through lookup tables that give a status and an optional toast. SaveSetting writes the two
 * lasting settings back, and its failures end in the log.
 */
#include "bridge/front_end.h"

#include <QDebug>
#include <map>
#include <type_traits>

#include "bridge/qml_enums.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/file_configuration.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/foundation/exception.h"

// A macro rather than a function, because __func__ has to expand in the caller: a failure inside
// SaveSetting is then logged under that name and not under a shared helper's.
#define BRIDGE_LOG(level) VORN_HOOK_LOG(__func__, level)

namespace {

// Looked up inside the settings layer under exactly this spelling, as is the next key. After a
// rename a saved size would read as the default and a finished guide would show again.
constexpr const char* kAirMouseSizeKey = "Vellix.airmouseSize";
constexpr const char* kShowUserGuideKey = "Vellix.showUserGuid";
// Has to equal the initial value of airMouseSize_ in the header, so that a missing configuration
// and an unusable entry give the same ring.
constexpr int kDefaultAirMouseSize = 80;

// The result of translating one raw state. A real status must be zero or more, since the callers
// take a negative one as "keep the current status". The toast type counts only when there is a
// toast.
struct UpgradeOutcome {
    int status;         // -1: unchanged
    const char* toast;  // null: none
    int toastType;
};

// What a program upgrade state ("/upgradeState") means for the screens.
UpgradeOutcome ProgramUpgradeOutcome(int state) {
    // Built on the first call and kept for the run. States without an entry, such as 2 and 3,
    // change no status and raise no toast; the failures 5 to 9 all fall back to NONE_UPGRADE,
    // which also ends a running upgrade.
    static const std::map<int, UpgradeOutcome> outcomes = {
        {0, {UpgradeStatusClass::HAS_UPGRADE, nullptr, 0}},
        {1, {UpgradeStatusClass::NONE_UPGRADE, nullptr, 0}},
        {4, {UpgradeStatusClass::UPGRADING, nullptr, 0}},
        {5,
         {UpgradeStatusClass::NONE_UPGRADE, "更新失败，请重启设备，再重试",
          ToatStatusClass::WARNING}},
        {6,
         {UpgradeStatusClass::NONE_UPGRADE, "更新失败，请卸载第三方冰点后重试",
          ToatStatusClass::WARNING}},
        {7, {UpgradeStatusClass::NONE_UPGRADE, "更新失败，安装服务异常", ToatStatusClass::WARNING}},
        {8,
         {UpgradeStatusClass::NONE_UPGRADE,
          "更新失败，服务异常，请解冻设备重新安装Tavik管家，再冰冻设备", ToatStatusClass::WARNING}},
        {9,
         {UpgradeStatusClass::NONE_UPGRADE, "更新超时，更新失败，请重试",
          ToatStatusClass::WARNING}},
    };
    const auto found = outcomes.find(state);
    // The outcome is returned by value, and its toast points to a string literal, so the caller
    // may keep both.
    return found == outcomes.end() ? UpgradeOutcome{-1, nullptr, 0} : found->second;
}

// What a firmware upgrade state ("/firmwareUpgradeState") means for the screens.
UpgradeOutcome FirmwareUpgradeOutcome(int state) {
    // Unlike the program's table, a failure here gives UPGRADE_FAILED, so the screens can tell it
    // from having nothing to upgrade. Both 1 and 4 count as under way; 6 is the one state that
    // reports success with a toast.
    static const std::map<int, UpgradeOutcome> outcomes = {
        {1, {UpgradeStatusClass::UPGRADING, nullptr, 0}},
        {4, {UpgradeStatusClass::UPGRADING, nullptr, 0}},
        {2, {UpgradeStatusClass::UPGRADE_FAILED, "固件下载失败", ToatStatusClass::WARNING}},
        {3, {UpgradeStatusClass::UPGRADE_FAILED, "固件解压失败", ToatStatusClass::WARNING}},
        {5, {UpgradeStatusClass::UPGRADE_FAILED, "固件升级失败", ToatStatusClass::WARNING}},
        {6, {UpgradeStatusClass::NONE_UPGRADE, "固件升级成功", ToatStatusClass::SUCCESS}},
    };
    const auto found = outcomes.find(state);
    return found == outcomes.end() ? UpgradeOutcome{-1, nullptr, 0} : found->second;
}

// A version report does not end an upgrade that is under way.
int StatusAfterVersionReport(int current, bool upgradeable) {
    // With UPGRADING stored, a report saying upgradeable = false still returns UPGRADING. Only an
    // upgrade state or a direct setter call moves the status on from there.
    if (current == UpgradeStatusClass::UPGRADING) {
        return current;
    }
    return upgradeable ? UpgradeStatusClass::HAS_UPGRADE : UpgradeStatusClass::NONE_UPGRADE;
}

// Gives null when no global application exists, which Init accepts; a FrontEnd can therefore be
// built without one.
Vorn::LayeredConfiguration* ApplicationConfiguration() {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    return application == nullptr ? nullptr : application->GetConfiguration();
}

}  // namespace

FrontEnd::FrontEnd(QObject* parent) : FrontEnd(ApplicationConfiguration(), parent) {}

FrontEnd::FrontEnd(Vorn::LayeredConfiguration* configuration, QObject* parent) : QObject(parent) {
    Init(configuration);
}

// Runs inside the constructor, before anything can be connected to this object, so it writes the
// fields directly and emits nothing. Without a configuration it also skips the arguments, and
// mainwindowShow_ stays false.
void FrontEnd::Init(Vorn::LayeredConfiguration* configuration) {
    if (configuration == nullptr) {
        BRIDGE_LOG(Vorn::LogFailure) << "no configuration: the settings keep their defaults";
        return;
    }
    // Kept for the object's life, because SaveSetting writes to the same layer later.
    settings_ = configuration->Find(kSettingsLayer);
    if (settings_) {
        // The user may edit the file: a value that is no number, no boolean or out of range
        // gives the default.
        try {
            // A missing key gives 80 through the default argument; an entry that cannot be
            // converted throws and gives 80 through the handler. Either way the range check below
            // still runs: 50 and 150 pass, while 200 is logged and replaced by 80.
            airMouseSize_ = settings_->GetInt(kAirMouseSizeKey, kDefaultAirMouseSize);
        } catch (const std::exception&) {
            airMouseSize_ = kDefaultAirMouseSize;
        }
        if (airMouseSize_ < kMinAirMouseSize || airMouseSize_ > kMaxAirMouseSize) {
            BRIDGE_LOG(Vorn::LogFailure)
                << kAirMouseSizeKey << " " << airMouseSize_ << " is out of range, "
                << kDefaultAirMouseSize << " is used";
            airMouseSize_ = kDefaultAirMouseSize;
        }
        userGuide_ = UserGuideAskedFor(*configuration);
    } else {
        BRIDGE_LOG(Vorn::LogFailure) << "no settings layer " << kSettingsLayer;
    }
    // Outside the settings branch, because the arguments come from the whole configuration and are
    // wanted even when the settings layer is missing.
    ReadArguments(*configuration);
}

// Static, so that the question can be answered without a FrontEnd. Every doubtful case answers
// true: no layer, no key or an unreadable value shows the guide once more rather than hiding it
// from a new user.
bool FrontEnd::UserGuideAskedFor(Vorn::LayeredConfiguration& configuration) {
    const auto settings = configuration.Find(kSettingsLayer);
    if (!settings) {
        return true;
    }
    try {
        return settings->GetBool(kShowUserGuideKey, true);
    } catch (const std::exception&) {
        return true;
    }
}

// Compares each argument as a whole, so "--mainwindow=1" does not count. With argc = 2 the loop
// asks for application.argv[0] and application.argv[1]; without an argc the count is 0 and the
// answer false. An exception is logged and also gives false.
bool FrontEnd::MainWindowAskedFor(Vorn::Configuration& configuration) {
    try {
        const int count = configuration.GetInt("application.argc", 0);
        for (int i = 0; i < count; ++i) {
            const std::string key = "application.argv[" + std::to_string(i) + "]";
            if (configuration.GetString(key, "") == "--mainwindow") {
                return true;
            }
        }
    } catch (const std::exception& error) {
        BRIDGE_LOG(Vorn::LogFailure) << "arguments not read: " << error.what();
    }
    return false;
}

void FrontEnd::ReadArguments(Vorn::Configuration& configuration) {
    if (MainWindowAskedFor(configuration)) {
        qDebug() << "find arg --mainwindow";
        mainwindowShow_ = true;
    }
}

// A write that cannot be saved still holds for this run; it is told in the log. The file layer
// saves every change on its own but keeps a failure to itself, so the file is saved once more here
// to learn whether it was written.
template <typename Value>
void FrontEnd::SaveSetting(const char* key, Value value) {
    if (!settings_) {
        BRIDGE_LOG(Vorn::LogFailure) << key << " not saved: no settings layer";
        return;
    }
    try {
        // Chosen at compile time from the argument's type: the guide mark (bool) goes to SetBool,
        // the ring size (int) to SetInt. A caller must pass exactly bool to get the first.
        if constexpr (std::is_same<Value, bool>::value) {
            settings_->SetBool(key, value);
        } else {
            settings_->SetInt(key, value);
        }
        // Only a file-backed layer can report a load error or be saved again. For another kind of
        // layer the cast gives null, and the value set above is all there is to do.
        auto* file = dynamic_cast<Vorn::FileConfiguration*>(settings_.get());
        if (file == nullptr) {
            return;
        }
        if (!file->LoadError().empty()) {
            // The file could not be read: it stays as the user left it.
            BRIDGE_LOG(Vorn::LogFailure) << key << " not saved: " << file->LoadError();
            return;
        }
        file->Save(std::string());
    } catch (const std::exception& error) {
        BRIDGE_LOG(Vorn::LogFailure) << key << " not saved: " << error.what();
    }
}

// "Set" properties: stored and told even when unchanged.
template <typename Field, typename Value>
void FrontEnd::SetAndTell(Field& field, const Value& value, void (FrontEnd::*notify)(Field)) {
    // Stored before it is told, so a slot that reads the property during the signal gets the new
    // value. Field is deduced from both the member and the signal, so the signal's parameter must
    // have exactly the member's type.
    field = value;
    emit(this->*notify)(field);
}

// "Member" properties: told only on a change.
template <typename Field, typename Value>
void FrontEnd::ChangeAndTell(Field& field, const Value& value, void (FrontEnd::*notify)(Field)) {
    // This comparison also stops a binding loop: a screen that writes back the value it was just
    // told causes no further signal.
    if (field != value) {
        SetAndTell(field, value, notify);
    }
}

void FrontEnd::setBattery(int value) {
    SetAndTell(battery_, value, &FrontEnd::sigBatteryChanged);
}

void FrontEnd::setConnectState(bool value) {
    SetAndTell(connectState_, value, &FrontEnd::sigConnectStateChanged);
}

void FrontEnd::setConnectFrom(int value) {
    SetAndTell(connectFrom_, value, &FrontEnd::sigConnectFrom);
}

// Called from the screens' side, so it emits two signals: sigFunctionKey updates the property's
// readers, sigSetFunctionKey passes the wish on. The event slot onFunctionkeyState emits only the
// first, so a reported state does not come back as a new request.
void FrontEnd::setFunctionkey(bool value) {
    functionkey_ = value;
    emit sigFunctionKey(value);
    emit sigSetFunctionKey(value);
}

void FrontEnd::setCurrentMode(int value) {
    SetAndTell(currentMode_, value, &FrontEnd::sigCurrentMode);
}

void FrontEnd::setAirMouseShow(bool value) {
    SetAndTell(airMouseShow_, value, &FrontEnd::sigAirMouseShow);
}

// The value is saved and told as given. Callers keep it between kMinAirMouseSize and
// kMaxAirMouseSize, because Init replaces a stored value outside them with the default at the next
// start.
void FrontEnd::setAirMouseSize(int value) {
    SaveSetting(kAirMouseSizeKey, value);
    airMouseSize_ = value;
    emit sigAirMouseSize(value);
}

void FrontEnd::setShortPressOptions(const QStringList& value) {
    SetAndTell(shortPressOptions_, value, &FrontEnd::sigFunctionShortPressOptions);
}

void FrontEnd::setLongPressOptions(const QStringList& value) {
    SetAndTell(longPressOptions_, value, &FrontEnd::sigFunctionLongPressOptions);
}

void FrontEnd::setShortPressIndex(int value) {
    SetAndTell(shortPressIndex_, value, &FrontEnd::sigFunctionShortPressIndex);
}

void FrontEnd::setLongPressIndex(int value) {
    SetAndTell(longPressIndex_, value, &FrontEnd::sigFunctionLongPressIndex);
}

void FrontEnd::setCurrentVersion(const QString& value) {
    ChangeAndTell(currentVersion_, value, &FrontEnd::sigCurrentVersion);
}

void FrontEnd::setNewVersion(const QString& value) {
    ChangeAndTell(newVersion_, value, &FrontEnd::sigNewVersion);
}

// Takes a finished UpgradeStatusClass value; raw states belong in onUpgradeStatus, which
// translates them.
void FrontEnd::setUpgradeStatus(int value) {
    ChangeAndTell(upgradeStatus_, value, &FrontEnd::sigUpgradeStatus);
}

void FrontEnd::setVoiceStatus(int value) {
    ChangeAndTell(voiceStatus_, value, &FrontEnd::sigVoiceStatus);
}

void FrontEnd::setAsrString(const QString& value) {
    ChangeAndTell(asrString_, value, &FrontEnd::sigAsrString);
}

void FrontEnd::setActionString(const QString& value) {
    ChangeAndTell(actionString_, value, &FrontEnd::sigActionString);
}

void FrontEnd::setFirmwareUpgradeStatus(int value) {
    ChangeAndTell(firmwareUpgradeStatus_, value, &FrontEnd::sigFirmwareUpgradeStatus);
}

void FrontEnd::setFirmwareCurrentVersion(const QString& value) {
    ChangeAndTell(firmwareCurrentVersion_, value, &FrontEnd::sigFirmwareCurrentVersion);
}

void FrontEnd::setFirmwareNewVewion(const QString& value) {
    ChangeAndTell(firmwareNewVewion_, value, &FrontEnd::sigFirmwareNewVersion);
}

// sigNoteConfig carries colour and size together, so changing one sends the stored value of the
// other along with it. The field is set first for that reason.
void FrontEnd::setNoteColor(int color) {
    noteColor_ = color;
    emit sigNoteColorChanged(color);
    emit sigNoteConfig(noteColor_, noteSize_);
}

void FrontEnd::setNoteSize(int size) {
    noteSize_ = size;
    emit sigNoteSizeChanged(size);
    emit sigNoteConfig(noteColor_, noteSize_);
}

// From here to funcUpdate the calls are only passed on as signals: no field changes, and the
// outcome comes back later, if at all, through the event slots.
void FrontEnd::confirmConnect(QString name, QString address) {
    emit sigSetConnectConfirm(name, address);
}

void FrontEnd::checkUpgrade() {
    emit sigCheckUpgrade();
}

void FrontEnd::appUpgrade() {
    emit sigAppUpgrade();
}

void FrontEnd::upgradiFirmware() {
    emit sigUpgradeFirmware();
}

void FrontEnd::funcSwitch(QString buttonName, int index) {
    emit sigFuncSwitch(buttonName, index);
}

void FrontEnd::funcAppPath(QString buttonName, int index, QString path) {
    emit sigFuncAppPath(buttonName, index, path);
}

void FrontEnd::funcUpdate() {
    emit sigFuncUpdate();
}

void FrontEnd::onBattery(int percentage) {
    setBattery(percentage);
}

// The first connection ends the first-run guide for good: the mark is saved as false, and the next
// start reads it in UserGuideAskedFor. A disconnection, or a connection after the guide is done,
// touches only the connection state.
void FrontEnd::onConnectState(bool connected) {
    if (userGuide_ && connected) {
        userGuide_ = false;
        emit sigUserGuideChanged(false);
        SaveSetting(kShowUserGuideKey, false);
    }
    setConnectState(connected);
}

void FrontEnd::onConnectFrom(int from) {
    setConnectFrom(from);
}

void FrontEnd::onShortPressIndex(int index) {
    setShortPressIndex(index);
}

void FrontEnd::onLongPressIndex(int index) {
    setLongPressIndex(index);
}

void FrontEnd::onShortPressOptions(QStringList options) {
    setShortPressOptions(options);
}

void FrontEnd::onLongPressOptions(QStringList options) {
    setLongPressOptions(options);
}

void FrontEnd::onFunctionkeyState(bool enable) {
    functionkey_ = enable;
    emit sigFunctionKey(enable);
}

void FrontEnd::onFunctionkeySwitch(int mode) {
    setCurrentMode(mode);
}

void FrontEnd::onAirMouseState(bool show) {
    setAirMouseShow(show);
}

// Leaves sigNoteConfig out, unlike setNoteColor and setNoteSize, so a configuration that arrives
// here is not sent out again.
void FrontEnd::onNoteConfig(int color, int size) {
    noteColor_ = color;
    emit sigNoteColorChanged(color);
    noteSize_ = size;
    emit sigNoteSizeChanged(size);
    qDebug() << "color: " << color << ", size: " << size;
}

void FrontEnd::onVersionInfo(QString local, QString lates, bool enable) {
    // All three fields are stored before the first signal, so a slot on any of them reads one
    // complete report and no mix of old and new versions. The signals go out even when nothing
    // changed.
    currentVersion_ = local;
    newVersion_ = lates;
    upgradeStatus_ = StatusAfterVersionReport(upgradeStatus_, enable);
    emit sigCurrentVersion(currentVersion_);
    emit sigNewVersion(newVersion_);
    emit sigUpgradeStatus(upgradeStatus_);
}

void FrontEnd::onFirmwareVersion(QString localVersion, QString newVersion, bool upgrade) {
    firmwareCurrentVersion_ = localVersion;
    firmwareNewVewion_ = newVersion;
    firmwareUpgradeStatus_ = StatusAfterVersionReport(firmwareUpgradeStatus_, upgrade);
    emit sigFirmwareCurrentVersion(firmwareCurrentVersion_);
    emit sigFirmwareNewVersion(firmwareNewVewion_);
    emit sigFirmwareUpgradeStatus(firmwareUpgradeStatus_);
}

// State 5, for example, stores NONE_UPGRADE, raises a warning toast and then emits
// sigUpgradeStatus(5). An unknown state leaves the property alone but is still signalled.
void FrontEnd::onUpgradeStatus(int status) {
    const UpgradeOutcome outcome = ProgramUpgradeOutcome(status);
    if (outcome.status >= 0) {
        upgradeStatus_ = outcome.status;
    }
    if (outcome.toast != nullptr) {
        emit sigToastMessage(QString::fromUtf8(outcome.toast), outcome.toastType);
    }
    // The screens read the property; the signal carries the state as it came.
    emit sigUpgradeStatus(status);
}

void FrontEnd::onFirmwareUpgradeState(int state) {
    const UpgradeOutcome outcome = FirmwareUpgradeOutcome(state);
    if (outcome.status >= 0) {
        firmwareUpgradeStatus_ = outcome.status;
    }
    if (outcome.toast != nullptr) {
        emit sigToastMessage(QString::fromUtf8(outcome.toast), outcome.toastType);
    }
    // Carries the translated status, unlike the program's signal: state 6 arrives as NONE_UPGRADE.
    // It is sent for unknown states too, then with the status unchanged.
    emit sigFirmwareUpgradeStatus(firmwareUpgradeStatus_);
}

void FrontEnd::onUpgradeCheckFailed(bool failed) {
    ChangeAndTell(upgradeCheckFailed_, failed, &FrontEnd::sigUpgradeCheckFailed);
}

void FrontEnd::onFirmwareCheckFailed(bool failed) {
    ChangeAndTell(firmwareCheckFailed_, failed, &FrontEnd::sigFirmwareCheckFailed);
}

// Keeps two texts in step with the voice state: what was heard and what was done about it. The
// status is stored and told first; the texts follow with their own signals.
void FrontEnd::onVoiceMessage(int status, QString message) {
    voiceStatus_ = status;
    emit sigVoiceStatus(status);
    switch (status) {
        // A new utterance begins, so both texts of the last one are emptied and the message is not
        // used.
        case VoiceStateClass::LISTENNING:
            asrString_.clear();
            actionString_.clear();
            emit sigAsrString(asrString_);
            emit sigActionString(actionString_);
            break;
        // An invalid result shows its message in the same place as recognised speech. The action
        // text is emptied because it would belong to an earlier utterance.
        case VoiceStateClass::ASR_RESULT:
        case VoiceStateClass::INVALID:
            asrString_ = message;
            actionString_.clear();
            emit sigAsrString(asrString_);
            emit sigActionString(actionString_);
            break;
        // The heard text stays, so the screens can show it beside its result.
        case VoiceStateClass::ACTION_RESULT:
            actionString_ = message;
            emit sigActionString(actionString_);
            break;
        // Other states change only the status; the texts stay and the message is dropped.
        default:
            break;
    }
}
