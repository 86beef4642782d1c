#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/voice/state.h"
#include "voice/overlay_timer.h"
#include "vorn/subsystem/subsystem.h"

namespace libs {
namespace voice {
class VoiceEngine;
}
}  // namespace libs

namespace app {
namespace receiver {
class LocalInterface;
}

namespace voice {

// The voice assistant's subsystem: runs a voice engine while a QX2 pen is connected and shows
// what it reports as "/voice/message" pushes; "/voice/quit" closes the overlay when no result
// comes within the wait time-out, or when a result has been on show for its display delay.
//
// Each capture owns its timer tasks: a task armed for one capture does nothing once the next
// capture has started, even when it was already running.
class Voice : public Vorn::Subsystem {
public:
    static constexpr const char* kWaitTimeoutTask = "WaitTimeoutTimer";
    static constexpr const char* kQuitDelayTask = "QuitDelay";
    static constexpr std::chrono::milliseconds kWaitTimeout{30000};

    explicit Voice(std::shared_ptr<receiver::LocalInterface> local);
    Voice(std::shared_ptr<receiver::LocalInterface> local, std::unique_ptr<OverlayTimer> timer);
    ~Voice() override;

    // For registration with the receiver switcher: audio under kind 3, pen state under kind 2.
    std::weak_ptr<libs::common::receiver::ReceiverVoice> GetReceiver() const { return voice_; }
    std::weak_ptr<libs::common::receiver::ReceiverPen> GetReceiverPen() const { return pen_; }

    // The pen receiver's callback, on the transport's reading thread.
    void OnPenConnection(const std::shared_ptr<libs::common::object::Object>& object);
    // The engine's reports (the link's or the recognition worker's thread).
    void OnRecvState(libs::voice::State state, const char* text, std::size_t length);

    void PushVoiceMessage(int status, const std::string& message);
    void PushVoiceQuit();

    // Whether an engine runs (a QX2 pen is connected).
    bool HasEngine() const;
    // (2 * (n / 50) + 2) seconds for a text of n bytes.
    static std::chrono::milliseconds DisplayDelay(std::size_t textBytes);

protected:
    // Keeps the configuration, where the engine's settings are read at each start.
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}
    void Stop() override;

private:
    void StartVoiceEngine();
    void StopVoiceEngine();
    // A report of the engine numbered `serial`; dropped unless that engine is the running one.
    void OnEngineState(std::uint64_t serial, libs::voice::State state, const char* text,
                       std::size_t length);
    void HandleState(libs::voice::State state, const std::string& text);
    void StartTimeoutTimer(const std::string& name, std::chrono::milliseconds duration);
    void StopTimeoutTimer(const std::string& name);
    // Closes the overlay; false when it was not open.
    bool Deactivate();

    std::shared_ptr<libs::common::receiver::ReceiverVoice> voice_;
    std::shared_ptr<libs::common::receiver::ReceiverPen> pen_;
    std::shared_ptr<receiver::LocalInterface> local_;
    Vorn::Configuration* configuration_ = nullptr;

    mutable std::mutex engineMutex_;  // pen connections come from both transports
    std::shared_ptr<libs::voice::VoiceEngine> engine_;
    // The engine whose reports count; 0 while none runs. Reports of a released engine are dropped.
    std::uint64_t engineSerial_ = 0;  // under overlayMutex_
    std::atomic<std::uint64_t> lastSerial_{0};

    // States, timer tasks and the overlay's open flag change under it, one at a time.
    std::mutex overlayMutex_;
    std::atomic<bool> active_{false};
    std::uint64_t capture_ = 0;  // counts capture starts and engine stops
    std::unique_ptr<OverlayTimer> timer_;
};

}  // namespace voice
}  // namespace app
