#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pen_simulator/secure_dfu_target.h"
#include "pen_simulator/wire_protocol.h"

namespace pen_simulator {

// The two dongle models the simulator can plug in.
enum class Dongle { External, Internal };
// The pen models it can play.
enum class PenModel { QX1, QX2 };

// How a simulated pen answers.
struct PenProfile {
    PenModel model = PenModel::QX1;
    std::uint8_t battery = 80;
    std::uint8_t version[3] = {1, 4, 2};
};

// One output report that the program under test wrote.
struct WrittenFrame {
    Dongle dongle;
    std::vector<std::uint8_t> bytes;
};

// Plays the USB dongles and the pen for programs that load the stand-in hidapi library: it owns
// the Unix socket that library connects to (in the folder that VELLIX_PEN_SIM_DIR names), plugs
// and unplugs dongles, sends input reports, records every output report and, with a pen
// attached, answers requests as a pen does.
class PenSimulator {
public:
    // Listens on the socket in folder (which must exist).
    explicit PenSimulator(std::string folder);
    PenSimulator(const PenSimulator&) = delete;
    PenSimulator& operator=(const PenSimulator&) = delete;
    ~PenSimulator();

    const std::string& Folder() const { return folder_; }

    // Waits until a program has connected; false when none did within the time.
    bool WaitForClient(std::chrono::milliseconds timeout);
    // Also raise a device arrival or removal, with the dongle's interface paths, at the device
    // notifier's test socket (Vorn::kDeviceEventSocketVariable) on each plug and unplug.
    void SetDeviceEventSocket(std::string socketPath);
    // Plug or unplug a dongle. Returns once every connected program has taken the change; false
    // when the device event could not be delivered at the device notifier's test socket (nothing
    // listens there, or this account may not send to it).
    bool Present(Dongle dongle);
    bool Remove(Dongle dongle);
    bool IsPresent(Dongle dongle) const;

    // Sends raw bytes as one input report of the dongle (any length, for bad-input tests).
    void SendReport(Dongle dongle, const std::vector<std::uint8_t>& report);
    // A 64-byte input report: AA BB CC, command, sub-command, n, 00, data, and the checksum in
    // the last byte when the data leaves room for it.
    static std::vector<std::uint8_t> MakeReport(std::uint8_t command, std::uint8_t subCommand,
                                                const std::vector<std::uint8_t>& data);

    // The pen's own reports over a dongle.
    void SendConnection(Dongle dongle, bool connected, PenModel model);
    void SendBattery(Dongle dongle, std::uint8_t percentage);
    void SendVersion(Dongle dongle, std::uint8_t major, std::uint8_t minor, std::uint8_t patch);
    void SendButton(Dongle dongle, bool press);
    void SendVoice(Dongle dongle, const std::vector<std::uint8_t>& audio);
    void SendVoiceEnd(Dongle dongle);
    void SendDfuResponse(Dongle dongle, const std::vector<std::uint8_t>& response);

    // Connects a pen behind the dongle (it reports its connection) and lets it answer the
    // connection, battery, version, heartbeat and DFU requests written to that dongle. The DFU
    // requests and packets go to a fresh bootloader of the given limits.
    void AttachPen(Dongle dongle, PenProfile profile);
    void AttachPen(Dongle dongle, PenProfile profile, SecureDfuTarget::Limits dfuLimits);
    void DetachPen(Dongle dongle);
    // The bootloader of the pen behind the dongle (empty before the first AttachPen), for faults
    // and for what it received.
    std::shared_ptr<SecureDfuTarget> DfuTarget(Dongle dongle) const;

    std::vector<WrittenFrame> Frames() const;
    void ClearFrames();
    // Waits until at least count frames were written; false on time-out.
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // Called on the simulator's thread for every frame written.
    void SetFrameObserver(std::function<void(const WrittenFrame&)> observer);

    // The counters of the stand-in library in a connected program (the first to answer).
    std::optional<LibraryStats> QueryStats(std::chrono::milliseconds timeout);

private:
    struct Client;
    struct PenState {
        bool attached = false;
        PenProfile profile;
        // Answers the DFU control requests and keeps offset and CRC-32 of the DFU packets.
        std::shared_ptr<SecureDfuTarget> dfu;
    };

    void AcceptLoop();
    void ClientLoop(std::shared_ptr<Client> client);
    void OnMessage(const std::shared_ptr<Client>& client, MessageType type,
                   const std::vector<std::uint8_t>& body);
    void OnWrite(Dongle dongle, const std::vector<std::uint8_t>& bytes);
    void AnswerAsPen(Dongle dongle, const std::vector<std::uint8_t>& frame);
    void AnswerDfu(Dongle dongle, const std::shared_ptr<SecureDfuTarget>& dfu,
                   const std::vector<std::uint8_t>& frame);
    void PublishDevices();
    bool RaiseDeviceEvent(Dongle dongle, bool arrival);
    void PruneClosedClients();
    std::vector<std::uint8_t> DeviceListBody(std::uint32_t seq) const;
    void Broadcast(MessageType type, const std::vector<std::uint8_t>& body);

    std::string folder_;
    int listenFd_ = -1;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Held from a change or a read of a pen's state to the report that tells it, so that reports
    // leave in the order of the changes, as a real dongle sends them: an answer about the pen
    // never follows a report of a later change. Taken before mutex_, never while waiting for
    // the library's acknowledgement.
    std::mutex reportOrder_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::map<Dongle, bool> present_;
    std::map<Dongle, PenState> pens_;
    std::vector<WrittenFrame> frames_;
    std::function<void(const WrittenFrame&)> frameObserver_;
    std::uint32_t seq_ = 0;
    std::optional<std::pair<std::uint32_t, LibraryStats>> stats_;
    bool stopping_ = false;
    std::string deviceEventSocket_;
};

}  // namespace pen_simulator
