#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace libs {
namespace button {

class FunctionAnnotation;
class FunctionApplication;
class FunctionCursor;
class FunctionMagnifier;
class FunctionPPT;
class HotKeyReceiverWin;
namespace plugin_manager {
class PluginManager;
}

// Owns everything a pen button can do on the desktop: the five functions, the plug-in manager
// and the QX2 pen's hot-key receiver. The QX1 pen reaches the functions through ShortPress and
// LongPress (by the press map its button manager fills), the QX2 pen through the hot keys. One
// shared object; the pen, hot-key and HTTP threads call it, so its own state is guarded.
class ButtonService {
public:
    // Press kinds: the QX1 pen's press byte.
    static constexpr int kShortPress = 0;
    static constexpr int kLongPress = 2;
    // Function ids of the QX1 button configuration.
    static constexpr int kNoFunction = 0;
    static constexpr int kAnnotation = 6;
    static constexpr int kSlideShow = 7;
    static constexpr int kApplication = 8;
    // Function-key indexes of the QX2 pen.
    static constexpr int kLaserCursor = 0;
    static constexpr int kMagnifier = 1;
    static constexpr int kSpotlight = 2;

    struct Parts {
        std::shared_ptr<HotKeyReceiverWin> hotKeys;
        std::shared_ptr<FunctionAnnotation> annotation;
        std::shared_ptr<FunctionCursor> cursor;
        std::shared_ptr<FunctionMagnifier> magnifier;
        std::shared_ptr<FunctionApplication> application;
        std::shared_ptr<FunctionPPT> ppt;
        std::shared_ptr<plugin_manager::PluginManager> plugins;
    };

    // The functions on the application's settings and the desktop session; the configuration
    // must be loaded before.
    ButtonService();
    // For tests: the given parts.
    explicit ButtonService(Parts parts);
    ~ButtonService();
    ButtonService(const ButtonService&) = delete;
    ButtonService& operator=(const ButtonService&) = delete;

    // Scans the plug-ins, fills the hot-key tables, adds the annotation, laser cursor and
    // magnifier functions to the hot-key receiver and starts it; a second call does nothing.
    void Initialize();

    // A QX1 press as it was taken, when the pen's frame came in: the function and program the
    // press map gave it then, and the desktop's user it was pressed for (none when nobody was
    // logged on), asked without reading the session's environment: the pen's reader takes it.
    struct TakenPress {
        int kind = kShortPress;
        int function = kNoFunction;
        std::string path;
        std::optional<uid_t> user;
    };
    TakenPress TakePress(int pressKind) const;
    // Carries out a taken press with its own function and program, when the desktop's user is
    // still the one it was taken for; dropped (logged) once the desktop is another user's, so that
    // a press that waited (behind one a stalled display holds up) never runs the next user's. What
    // it asks of the desktop is asked for that user alone (Vorn::Desktop::ForUser).
    void CarryOut(const TakenPress& press);
    // Take and carry out at once.
    void ShortPress();
    void LongPress();
    // Which function a press runs. False (and nothing stored) for a press kind other than the
    // short and long press or an id other than none, annotation, slide show and application.
    bool SetPressFunction(int pressKind, int functionId);
    void SetApplicationPath(const std::string& shortPressPath, const std::string& longPressPath);
    // Selects the laser cursor (0) or the magnifier function (1); the magnifier keeps its mode, and
    // the laser cursor's place in the switch-key cycle follows it, so that one switch press later
    // exactly one of the two is selected. False (and nothing changed) for any other index.
    bool SwitchFunction(int index);
    int GetFunctionIndex() const;
    // The pen went away: the function-key function that is on (laser cursor, magnifier or
    // spotlight) is switched off as the off key would, whichever is selected.
    void SwitchOffFunctionKey();
    // The service stops: the laser cursor is switched off and stays off, so that the user's
    // cursors are back when the service ends (X keeps a replaced cursor after its program). A
    // running magnifier or spotlight plug-in runs on until the magnifier function goes, which
    // ends it.
    void Close();
    // The function a press kind runs now (kNoFunction when none was set).
    int GetPressFunction(int pressKind) const;

    std::weak_ptr<FunctionAnnotation> GetAnnotation() const { return parts_.annotation; }
    std::weak_ptr<FunctionCursor> GetCursor() const { return parts_.cursor; }
    std::weak_ptr<FunctionMagnifier> GetMagnifier() const { return parts_.magnifier; }
    std::weak_ptr<FunctionApplication> GetApplication() const { return parts_.application; }

private:
    std::string ApplicationPath(int pressKind) const;
    std::optional<uid_t> DesktopUser() const;

    Parts parts_;

    mutable std::mutex mutex_;  // guards everything below
    int functionIndex_ = 0;
    bool initialized_ = false;
    std::string shortPressPath_;
    std::string longPressPath_;
    std::map<int, int> pressMap_;
};

}  // namespace button
}  // namespace libs
