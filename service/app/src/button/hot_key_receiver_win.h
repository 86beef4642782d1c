#pragma once

#include <functional>
#include <memory>

#include "button/hot_key_receiver.h"

namespace Vorn {
class SystemNotify;
}

namespace libs {
namespace button {

// The QX2 pen's receiver: registers Ctrl+Alt+Shift+1..6 with the notification component
// ("SystemNotifySystem") and offers each press, translated through the type and action tables, to
// every function of its list in order. The tables and the list are filled before Start.
class HotKeyReceiverWin : public HotKeyReceiver {
public:
    // Looks the notification object up; null when the component is not loaded.
    using NotifyLookup = std::function<Vorn::SystemNotify*()>;

    // Finds the component in the global application.
    HotKeyReceiverWin();
    explicit HotKeyReceiverWin(NotifyLookup lookup);
    ~HotKeyReceiverWin() override;

    // Gives the chord a type, and makes its press call NotifyFunction with the name.
    void SetHotKeyType(HotKeyName name, HotKeyType type);
    void SetHotKeyAction(HotKeyType type, HotKeyAction action);

    // Registers the six chords, each with the component fetched anew. True only when all six
    // were registered; each one that was not is logged (the others still work).
    bool Start() override;
    // The chords stay registered for the process's life.
    void Stop() override;
    // A function added twice is offered every action twice.
    void AddFunction(std::shared_ptr<FunctionBase> function) override;
    // Removes every entry of that object.
    void RemoveFunction(std::shared_ptr<FunctionBase> function) override;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace button
}  // namespace libs
