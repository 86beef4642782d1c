/*
 * Keeps a table of registered key chords, hands it to a helper process and turns the presses that
 * come back into callback runs. Register adds to the table and either starts the following of
 * desktops or sends the running helper the whole set again. Events return through OnEvent and
 * OnPress, which looks the chord up by id and queues RunForItsDesktop on the callbacks' thread.
 * The table and the flags are shared between these threads under mutex_.
 */
#include "hot_key_helper.h"

#include <system_error>

#include "vorn/application/log_hook.h"
#include "vorn/desktop/desktop_protocol.h"
#include "vorn/desktop/virtual_keys.h"
#include "vorn/process/session_user.h"
#include "vorn/system/acting_account.h"
#include "vorn/system/resident_library.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {

namespace {

constexpr const char* kLog = "Vorn::HotKeyHelper";

}  // namespace

HotKeyHelper::HotKeyHelper() {
    UserHelpers::UserHelper::Options options;
    options.name = "hot keys helper";
    options.argv = {ResidentLibrary::BesideProgram(Desktop::kDesktopHelperName),
                    Desktop::kHotKeysRole};
    options.watchThread = "HotKeyUserWatch";
    options.eventsThread = "HotKeyEvents";
    // Both lambdas hold this, and the greeting takes mutex_ through ChordsRequest, so Follow must
    // not be called with that lock held.
    options.onEvent = [this](const UserHelpers::UserHelper::Event& event) { OnEvent(event); };
    // Each new helper, of each user, is given the chords first.
    options.greeting = [this] { return ChordsRequest(); };
    options.endGrace = std::chrono::milliseconds(0);  // its grabs go with its connection
    helper_ = std::make_unique<UserHelpers::UserHelper>(std::move(options));
}

HotKeyHelper::~HotKeyHelper() {
    Stop();
}

bool HotKeyHelper::Register(std::uint32_t modifiers, std::uint32_t virtualKey,
                            std::function<void()> callback) {
    const auto mask = Desktop::XMaskForHotKeyModifiers(modifiers);
    const unsigned long keysym = Desktop::KeysymForVirtualKey(virtualKey);
    const std::string name = Desktop::HotKeyChordName(modifiers, virtualKey);
    if (!mask.valid || keysym == 0 || !callback) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "hot key " << name << " cannot be registered on this desktop";
        return false;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string refusal;
        if (stopping_) {
            refusal = " comes after the hot keys stopped";
        } else if (chords_.size() >= Desktop::kMostHotKeys) {
            refusal = " is one too many";
        }
        // Chords are compared by what they translate to, so two key codes that give the same
        // keysym under the same mask count as one chord. A duplicate's reason replaces that of a
        // full table.
        for (const Chord& chord : chords_) {
            if (Desktop::XMaskForHotKeyModifiers(chord.modifiers).mask == mask.mask &&
                Desktop::KeysymForVirtualKey(chord.virtualKey) == keysym) {
                refusal = " is registered already";
            }
        }
        if (!refusal.empty()) {
            VORN_HOOK_LOG(kLog, LogFailure) << "hot key " << name << refusal;
            return false;
        }
        // Ids count from 1 and follow the position: the third chord gets id 3 and stays at
        // chords_[2], where OnPress finds it. Removing or reordering entries would break that.
        chords_.push_back({chords_.size() + 1, modifiers, virtualKey, std::move(callback)});
        // Decided under the lock, so that of several threads registering at once exactly one calls
        // Follow.
        first = !following_;
        following_ = true;
    }
    if (first) {
        helper_->Follow();  // the helper it starts is given the chords first
    } else {
        SendChords();
    }
    return true;
}

// To the helper that runs, if one does: none is waited for.
void HotKeyHelper::SendChords() {
    // The request is built with sendMutex_ already held, so a later sender never sends an older
    // set than the one before it. The order is sendMutex_, then mutex_; taking them the other way
    // round could deadlock.
    std::lock_guard<std::mutex> sending(sendMutex_);
    const auto answer = helper_->AskRunning(ChordsRequest(), kSetWait);
    // Only a refusal is logged. Without an answer the chords stay in the table, and the next
    // helper gets them in its greeting.
    if (answer && !answer->done) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "the hot keys helper refused the hot keys: " << answer->text;
    }
}

std::string HotKeyHelper::ChordsRequest() {
    UserHelpers::FieldWriter fields;
    std::lock_guard<std::mutex> lock(mutex_);
    // Three numbers for each chord, in the order id, modifiers, key, after one leading character
    // that names the request.
    for (const Chord& chord : chords_) {
        fields.Add(chord.id)
            .Add(std::uint64_t{chord.modifiers})
            .Add(std::uint64_t{chord.virtualKey});
    }
    return static_cast<char>(Desktop::DesktopRequest::SetHotKeys) + fields.Text();
}

void HotKeyHelper::OnEvent(const UserHelpers::UserHelper::Event& event) {
    if (event.kind == static_cast<char>(Desktop::DesktopEvent::HotKeyPressed)) {
        OnPress(event.user, event.text);
    }
}

void HotKeyHelper::OnPress(uid_t user, const std::string& fields) {
    UserHelpers::FieldReader reader(fields);
    const auto id = reader.Unsigned();
    std::function<void()> callback;
    std::lock_guard<std::mutex> lock(mutex_);
    // The id comes from another process, so it is checked before it becomes an index: with three
    // chords, 0, 4 or trailing fields leave the callback empty and the press is ignored.
    if (id && reader.AtEnd() && *id >= 1 && *id <= chords_.size()) {
        const Chord& chord = chords_[*id - 1];
        callback = chord.callback;
        VORN_HOOK_LOG(kLog, LogDetail)
            << "hot key " << Desktop::HotKeyChordName(chord.modifiers, chord.virtualKey)
            << " pressed on the desktop of uid " << user;
    }
    if (!callback || stopping_) {
        return;  // a press of no chord of ours, or after the stop
    }
    bool queued = false;
    try {
        queued = callbacks_.Post([this, user, callback] { RunForItsDesktop(user, callback); });
    } catch (const std::system_error& error) {
        VORN_HOOK_LOG(kLog, LogFailure) << "a hot key press is dropped: " << error.what();
        return;
    }
    // One line is logged for each run of drops: five presses dropped in a row log once, and the
    // next queued press arms the message again.
    if (queued) {
        dropsLogged_ = false;
    } else if (!dropsLogged_) {
        dropsLogged_ = true;
        VORN_HOOK_LOG(kLog, LogFailure)
            << "hot key presses are dropped: " << kMostWaitingPresses << " wait already";
    }
}

void HotKeyHelper::RunForItsDesktop(uid_t user, const std::function<void()>& callback) {
    const auto owner = Processes::CurrentDesktopOwner();
    if (!owner || owner->uid != user) {
        VORN_HOOK_LOG(kLog, LogFailure)
            << "a hot key pressed on the desktop of uid " << user << " is dropped: the desktop is "
            << (owner ? "uid " + std::to_string(owner->uid) + "'s" : std::string("nobody's"))
            << " by now";
        return;
    }
    // What the callback asks of the desktop is asked for the pressing account alone: refused
    // once the desktop is another's, though it changed hands while the callback ran.
    const ActingAccount pressing(user);
    callback();
}

void HotKeyHelper::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set first, so that Register refuses and OnPress queues nothing more while the rest ends.
        // The lock is released before Close because an event still being handled may need it to
        // finish.
        stopping_ = true;
    }
    helper_->Close();
    callbacks_.Stop();
}

}  // namespace Vorn
