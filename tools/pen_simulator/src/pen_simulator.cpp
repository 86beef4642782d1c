/*
 * Plays two USB dongles and their pens over a listening Unix stream socket. One thread accepts
 * connections, and each connection has a thread that reads its messages and answers frames as a
 * pen would. A plug change goes out as a numbered device list, and the device event follows once
 * the live connections have acknowledged it or the wait has run out. mutex_ guards the shared
 * state and is released before anything is sent. reportOrder_ keeps changes of a pen's state in
 * order with the reports about it; where both are needed, it is taken before mutex_.
 */
#include "pen_simulator/pen_simulator.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "vorn/system_notify/device_event.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/system_notify/device_path.h"

namespace pen_simulator {

namespace {

// The longest a plug or unplug waits for a program that does not acknowledge; it then goes on
// without an error.
constexpr auto kAckWait = std::chrono::seconds(5);

// Each dongle shows a keyboard interface first and the pen's vendor interface after it, so a
// program must pick the right interface, not the first device with the ids.
struct DongleInterface {
    Dongle dongle;
    std::uint32_t id;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::int32_t interfaceNumber;
    bool carriesPen;
};

// The ids must be unique, since they name the device in messages and form its path. The order of
// the rows is the order in which programs see the devices.
constexpr DongleInterface kInterfaces[] = {
    {Dongle::External, 11, 0x5D2E, 0xFF02, 0, false},
    {Dongle::External, 1, 0x5D2E, 0xFF02, 3, true},
    {Dongle::Internal, 12, 0x6A3C, 0x0F78, 0, false},
    {Dongle::Internal, 2, 0x6A3C, 0x0F78, 1, true},
};

// Must agree with the ids of the rows in kInterfaces that carry the pen.
std::uint32_t PenInterfaceId(Dongle dongle) {
    return dongle == Dongle::External ? 1 : 2;
}

// Id 1 gives the external dongle, while id 11, its keyboard interface, gives nothing, as does an
// unknown id.
std::optional<Dongle> DongleOfPenInterface(std::uint32_t id) {
    for (const auto& i : kInterfaces) {
        if (i.id == id && i.carriesPen) {
            return i.dongle;
        }
    }
    return std::nullopt;
}

// The device list and the device event both use this text, so a program can match one with the
// other.
std::string DevicePath(std::uint32_t id) {
    return "/dev/hidraw-sim" + std::to_string(id);
}

// Frame positions of an output report (with its report id).
constexpr std::size_t kOutCommand = 4;
constexpr std::size_t kOutSubCommand = 5;
constexpr std::size_t kOutLength = 6;
// One more than the data position in MakeReport, whose input reports have no report id in front.
constexpr std::size_t kOutData = 8;

constexpr std::uint8_t kDfuCommand = 0x22;

}  // namespace

// One connection, held by shared pointers so that Broadcast can still use it after releasing
// mutex_. mutex_ guards ackedSeq and alive.
struct PenSimulator::Client {
    int fd = -1;
    // Reports, device lists and stats requests are sent from different threads, and one message
    // may take several send calls; without this lock their bytes could mix.
    std::mutex sendMutex;
    std::thread thread;
    std::uint32_t ackedSeq = 0;
    bool alive = true;
};

PenSimulator::PenSimulator(std::string folder) : folder_(std::move(folder)) {
    const std::string path = SocketPath(folder_);
    sockaddr_un address{};
    // Equal length is refused too, because strcpy below also writes the terminating zero.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("pen simulator: socket path too long: " + path);
    }
    ::unlink(path.c_str());
    // bind fails on a path that already exists, so a socket file left from an earlier run has to
    // be gone by now.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (listenFd_ >= 0) {
            ::close(listenFd_);
        }
        throw std::runtime_error("pen simulator: cannot listen on " + path);
    }
    // Both dongles need an entry from the start: DeviceListBody and IsPresent read with at(),
    // which throws on a missing key.
    present_ = {{Dongle::External, false}, {Dongle::Internal, false}};
    pens_ = {{Dongle::External, PenState{}}, {Dongle::Internal, PenState{}}};
    // Started last, because the accept thread and the client threads use the members set above.
    acceptor_ = std::thread(&PenSimulator::AcceptLoop, this);
}

PenSimulator::~PenSimulator() {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes AcceptLoop turn away a connection that it accepts after the list has been copied
        // here; its thread would otherwise never be joined.
        stopping_ = true;
        clients = clients_;
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    // The shutdown wakes the blocked accept4 with an error, which ends the thread. The descriptor
    // is closed only after the join, so that accept4 cannot meet a reused number.
    acceptor_.join();
    ::close(listenFd_);
    for (auto& client : clients) {
        ::shutdown(client->fd, SHUT_RDWR);
        // The shutdown ends the blocked receive, and ClientLoop then takes mutex_ once more before
        // it returns, so this thread must not hold it during the join.
        client->thread.join();
        ::close(client->fd);
    }
    ::unlink(SocketPath(folder_).c_str());
}

void PenSimulator::AcceptLoop() {
    pthread_setname_np(pthread_self(), "PenSimAccept");
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Ended connections keep their descriptor until the next one arrives. This must come
        // before the lock below, since it takes mutex_ itself.
        PruneClosedClients();
        auto client = std::make_shared<Client>();
        client->fd = fd;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        clients_.push_back(client);
        // Started while mutex_ is held, so that whoever finds the client in the list also finds
        // its thread set.
        client->thread = std::thread(&PenSimulator::ClientLoop, this, client);
    }
}

void PenSimulator::PruneClosedClients() {
    std::vector<std::shared_ptr<Client>> closed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moves the ended connections behind the live ones without changing the order of either.
        auto gone = std::stable_partition(clients_.begin(), clients_.end(),
                                          [](const auto& c) { return c->alive; });
        closed.assign(gone, clients_.end());
        clients_.erase(gone, clients_.end());
    }
    for (auto& client : closed) {
        client->thread.join();
        ::close(client->fd);
    }
}

// Takes its own shared pointer, so the client outlives its removal from the list for as long as
// this thread runs.
void PenSimulator::ClientLoop(std::shared_ptr<Client> client) {
    pthread_setname_np(pthread_self(), "PenSimClient");
    MessageType type;
    std::vector<std::uint8_t> body;
    // Ends when the peer has gone, and also on a message whose size is zero or above
    // kMaxMessageSize.
    while (ReceiveMessage(client->fd, type, body)) {
        OnMessage(client, type, body);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    client->alive = false;
    // Wakes PublishDevices, which no longer waits for an ack from a connection that has ended.
    changed_.notify_all();
}

void PenSimulator::OnMessage(const std::shared_ptr<Client>& client, MessageType type,
                             const std::vector<std::uint8_t>& body) {
    BodyReader reader(body);
    switch (type) {
        case MessageType::Hello: {
            // A new program gets the present devices at once, under the latest number, without
            // waiting for the next plug.
            std::unique_lock<std::mutex> lock(mutex_);
            auto devices = DeviceListBody(seq_);
            // A send can block on a slow program, and holding mutex_ meanwhile would stop the
            // other threads.
            lock.unlock();
            std::lock_guard<std::mutex> sending(client->sendMutex);
            SendMessage(client->fd, MessageType::Devices, devices);
            break;
        }
        case MessageType::Ack: {
            std::lock_guard<std::mutex> lock(mutex_);
            // Keeps the highest number, so an ack of 3 that follows one of 5 leaves 5.
            client->ackedSeq = std::max(client->ackedSeq, reader.U32());
            changed_.notify_all();
            break;
        }
        case MessageType::Write: {
            auto dongle = DongleOfPenInterface(reader.U32());
            // A write to a keyboard interface or an unknown id is dropped without being recorded.
            if (dongle) {
                OnWrite(*dongle, reader.Rest());
            }
            break;
        }
        case MessageType::Stats: {
            const std::uint32_t seq = reader.U32();
            // The body carries no field names, so the reads must keep the order in which the
            // library writes the counters.
            LibraryStats stats;
            stats.inits = reader.U64();
            stats.exits = reader.U64();
            stats.exitsWithOpenDevices = reader.U64();
            stats.opens = reader.U64();
            stats.closes = reader.U64();
            stats.reads = reader.U64();
            stats.failedReads = reader.U64();
            stats.writes = reader.U64();
            stats.callsOnUnknownDevice = reader.U64();
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the latest answer is kept; its number lets QueryStats tell an answer to its own
            // request from a late one.
            stats_ = std::make_pair(seq, stats);
            changed_.notify_all();
            break;
        }
        default:
            break;
    }
}

bool PenSimulator::WaitForClient(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] {
        return std::any_of(clients_.begin(), clients_.end(),
                           [](const auto& c) { return c->alive; });
    });
}

// The caller holds mutex_, as present_ is read here. With only the external dongle plugged in, the
// body is seq, the count 2, then the records of ids 11 and 1; with none, the count is 0.
std::vector<std::uint8_t> PenSimulator::DeviceListBody(std::uint32_t seq) const {
    std::vector<const DongleInterface*> listed;
    for (const auto& i : kInterfaces) {
        if (present_.at(i.dongle)) {
            listed.push_back(&i);
        }
    }
    BodyWriter body;
    body.U32(seq).U16(static_cast<std::uint16_t>(listed.size()));
    for (const auto* i : listed) {
        body.U32(i->id).U16(i->vendorId).U16(i->productId);
        body.U32(static_cast<std::uint32_t>(i->interfaceNumber)).Text(DevicePath(i->id));
    }
    return body.Get();
}

// Must be called without mutex_, which it locks to copy the list. A failed send is ignored here,
// because the connection's own thread notices that the peer has gone.
void PenSimulator::Broadcast(MessageType type, const std::vector<std::uint8_t>& body) {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clients = clients_;
    }
    for (auto& client : clients) {
        std::lock_guard<std::mutex> sending(client->sendMutex);
        SendMessage(client->fd, type, body);
    }
}

void PenSimulator::PublishDevices() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The number and the list are taken under one lock, so a higher number never carries an older
    // state.
    const std::uint32_t seq = ++seq_;
    auto body = DeviceListBody(seq);
    lock.unlock();
    Broadcast(MessageType::Devices, body);
    lock.lock();
    // An ack of a later list counts as well, so overlapping plugs do not hold each other up. With
    // no live connection the condition holds at once.
    changed_.wait_for(lock, kAckWait, [&] {
        return std::all_of(clients_.begin(), clients_.end(),
                           [&](const auto& c) { return !c->alive || c->ackedSeq >= seq; });
    });
}

void PenSimulator::SetDeviceEventSocket(std::string socketPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    deviceEventSocket_ = std::move(socketPath);
}

bool PenSimulator::RaiseDeviceEvent(Dongle dongle, bool arrival) {
    std::string socket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket = deviceEventSocket_;
    }
    // Without an event socket there is nobody to tell, which counts as heard.
    if (socket.empty()) {
        return true;
    }
    Vorn::DeviceEvent event;
    event.action = arrival ? Vorn::DeviceAction::Arrival : Vorn::DeviceAction::Removal;
    // One event names both interfaces of the dongle, the keyboard's too.
    for (const auto& i : kInterfaces) {
        if (i.dongle == dongle) {
            event.paths.push_back(Vorn::MakeUsbDevicePath(
                {i.vendorId, i.productId, static_cast<unsigned>(i.interfaceNumber)},
                DevicePath(i.id)));
        }
    }
    return Vorn::SendDeviceEvent(socket, event);
}

bool PenSimulator::Present(Dongle dongle) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        present_[dongle] = true;
    }
    // The list goes first, so that a program which looks for devices on hearing the event finds
    // the dongle there.
    PublishDevices();
    return RaiseDeviceEvent(dongle, true);
}

bool PenSimulator::Remove(Dongle dongle) {
    {
        // Waits for an answer in progress, so no report based on the attached pen follows its
        // removal.
        std::lock_guard<std::mutex> ordered(reportOrder_);
        std::lock_guard<std::mutex> lock(mutex_);
        present_[dongle] = false;
        // Unplugging also detaches the pen, without a disconnect report; after the next Present it
        // takes AttachPen to have one again.
        pens_[dongle].attached = false;
    }
    // Both locks are free by now. The acks awaited here are read by client threads, which may need
    // reportOrder_ first to finish answering a frame.
    PublishDevices();
    return RaiseDeviceEvent(dongle, false);
}

bool PenSimulator::IsPresent(Dongle dongle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_.at(dongle);
}

// Sends the bytes unchanged to every connection and does not check that the dongle is present.
void PenSimulator::SendReport(Dongle dongle, const std::vector<std::uint8_t>& report) {
    BodyWriter body;
    body.U32(PenInterfaceId(dongle)).Bytes(report.data(), report.size());
    Broadcast(MessageType::Report, body.Get());
}

// Builds 64 bytes: AA BB CC, command, sub-command, length, a zero, then data from position 7. Up
// to 56 data bytes leave the last position for the checksum; a 57th takes it, and data beyond that
// is cut off.
std::vector<std::uint8_t> PenSimulator::MakeReport(std::uint8_t command, std::uint8_t subCommand,
                                                   const std::vector<std::uint8_t>& data) {
    constexpr std::size_t kReportSize = 64;
    constexpr std::size_t kData = 7;
    std::vector<std::uint8_t> report(kReportSize, 0x00);
    report[0] = 0xAA;
    report[1] = 0xBB;
    report[2] = 0xCC;
    report[3] = command;
    report[4] = subCommand;
    const std::size_t n = std::min(data.size(), kReportSize - kData);
    // The length field stops at 56 even when 57 bytes are carried.
    report[5] = static_cast<std::uint8_t>(std::min<std::size_t>(n, 56));
    std::copy(data.begin(), data.begin() + n, report.begin() + kData);
    if (n <= 56) {
        // The low byte of the sum over command, sub-command, length and data. A battery report of
        // 80 percent gives 0x20 + 0x03 + 1 + 80 = 116, so the last byte is 0x74.
        unsigned sum = command + subCommand + report[5];
        for (std::size_t i = 0; i < n; ++i) {
            sum += data[i];
        }
        report[kReportSize - 1] = static_cast<std::uint8_t>(sum);
    }
    return report;
}

void PenSimulator::SendConnection(Dongle dongle, bool connected, PenModel model) {
    // Data byte 7 is the model character ('0' for the QX1), data byte 8 the link (0: dongle).
    const std::uint8_t modelCharacter = model == PenModel::QX1 ? '0' : '9';
    SendReport(dongle, MakeReport(0x20, 0x01,
                                  {static_cast<std::uint8_t>(connected ? 1 : 0), 0, 0, 0, 0, 0, 0,
                                   modelCharacter, 0}));
}

void PenSimulator::SendBattery(Dongle dongle, std::uint8_t percentage) {
    SendReport(dongle, MakeReport(0x20, 0x03, {percentage}));
}

void PenSimulator::SendVersion(Dongle dongle, std::uint8_t major, std::uint8_t minor,
                               std::uint8_t patch) {
    SendReport(dongle, MakeReport(0x20, 0x05, {major, minor, patch}));
}

void PenSimulator::SendButton(Dongle dongle, bool press) {
    SendReport(dongle,
               MakeReport(0x24, 0x00, {0x02, static_cast<std::uint8_t>(press ? 0x02 : 0x00)}));
}

void PenSimulator::SendVoice(Dongle dongle, const std::vector<std::uint8_t>& audio) {
    // Two bytes before the 55 audio bytes; the audio runs to the report's last byte.
    std::vector<std::uint8_t> data(57, 0x00);
    std::copy(audio.begin(), audio.begin() + std::min<std::size_t>(audio.size(), 55),
              data.begin() + 2);
    // The 57 bytes make MakeReport leave out the checksum, and the 55th audio byte lands at
    // position 63. Shorter audio is followed by zeros.
    SendReport(dongle, MakeReport(0x21, 0x00, data));
}

void PenSimulator::SendVoiceEnd(Dongle dongle) {
    SendReport(dongle, MakeReport(0x21, 0x00, {0x11, 0x22, 0x33, 0x44}));
}

void PenSimulator::SendDfuResponse(Dongle dongle, const std::vector<std::uint8_t>& response) {
    SendReport(dongle, MakeReport(0x22, 0x01, response));
}

void PenSimulator::AttachPen(Dongle dongle, PenProfile profile) {
    AttachPen(dongle, profile, SecureDfuTarget::Limits{});
}

void PenSimulator::AttachPen(Dongle dongle, PenProfile profile, SecureDfuTarget::Limits dfuLimits) {
    // Held until the connection report is out, so that AnswerAsPen cannot send an older state
    // after it.
    std::lock_guard<std::mutex> ordered(reportOrder_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each attach starts a new bootloader with no offsets, faults or records. A pointer
        // obtained earlier from DfuTarget still refers to the old one.
        pens_[dongle] = PenState{true, profile, std::make_shared<SecureDfuTarget>(dfuLimits)};
    }
    SendConnection(dongle, true, profile.model);
}

// Detaching or unplugging leaves the target in place, so what it received can still be read
// afterwards.
std::shared_ptr<SecureDfuTarget> PenSimulator::DfuTarget(Dongle dongle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pens_.find(dongle);
    return found == pens_.end() ? nullptr : found->second.dfu;
}

void PenSimulator::DetachPen(Dongle dongle) {
    std::lock_guard<std::mutex> ordered(reportOrder_);
    PenModel model;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pens_[dongle].attached = false;
        // The disconnect report names the model too, so it is taken from the profile of the pen
        // that leaves.
        model = pens_[dongle].profile.model;
    }
    SendConnection(dongle, false, model);
}

void PenSimulator::OnWrite(Dongle dongle, const std::vector<std::uint8_t>& bytes) {
    WrittenFrame frame{dongle, bytes};
    std::function<void(const WrittenFrame&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(frame);
        // Copied so that it runs without mutex_ and may itself call methods such as Frames.
        observer = frameObserver_;
        changed_.notify_all();
    }
    if (observer) {
        observer(frame);
    }
    // Comes after the recording, so whoever sees the answer also finds the frame in Frames.
    AnswerAsPen(dongle, bytes);
}

void PenSimulator::AnswerAsPen(Dongle dongle, const std::vector<std::uint8_t>& frame) {
    // Position 0 is the report id, so the marker bytes start at 1. The size check also covers the
    // command and sub-command read below.
    if (frame.size() < kOutData || frame[1] != 0xAA || frame[2] != 0xBB || frame[3] != 0xCC) {
        return;
    }
    const std::uint8_t command = frame[kOutCommand];
    const std::uint8_t sub = frame[kOutSubCommand];

    // Held until the answer is sent, so that attaching or detaching cannot fall between reading
    // the state and reporting it.
    std::lock_guard<std::mutex> ordered(reportOrder_);
    std::unique_lock<std::mutex> lock(mutex_);
    // A copy, because mutex_ must be released before any answer: sending ends in Broadcast, which
    // locks it again.
    const PenState snapshot = pens_[dongle];
    if (command == 0x20 && sub == 0x00) {
        lock.unlock();
        // The dongle itself answers the connection request, with or without a pen.
        SendConnection(dongle, snapshot.attached, snapshot.profile.model);
        return;
    }
    if (!snapshot.attached) {
        return;
    }
    if (command == kDfuCommand) {
        lock.unlock();
        AnswerDfu(dongle, snapshot.dfu, frame);
        return;
    }
    lock.unlock();
    // A frame that matches none of these stays recorded but gets no answer.
    if (command == 0x20 && sub == 0x02) {
        SendBattery(dongle, snapshot.profile.battery);
    } else if (command == 0x20 && sub == 0x04) {
        SendVersion(dongle, snapshot.profile.version[0], snapshot.profile.version[1],
                    snapshot.profile.version[2]);
    } else if (command == 0x18 && sub == 0x01) {
        SendReport(dongle, MakeReport(0x18, 0x02, {}));
    }
}

void PenSimulator::AnswerDfu(Dongle dongle, const std::shared_ptr<SecureDfuTarget>& dfu,
                             const std::vector<std::uint8_t>& frame) {
    if (!dfu) {
        return;
    }
    // No response, as after a data packet, means that nothing is sent.
    if (auto response = dfu->OnDongleFrame(frame.data(), frame.size())) {
        SendDfuResponse(dongle, *response);
    }
}

std::vector<WrittenFrame> PenSimulator::Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void PenSimulator::ClearFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
}

bool PenSimulator::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts the frames recorded since the last ClearFrames, not since this call, so it returns at
    // once when enough are there.
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

void PenSimulator::SetFrameObserver(std::function<void(const WrittenFrame&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    frameObserver_ = std::move(observer);
}

std::optional<LibraryStats> PenSimulator::QueryStats(std::chrono::milliseconds timeout) {
    std::uint32_t seq;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shares its counter with the device lists; a stats request therefore leaves a gap in
        // their numbers, which the ack check allows.
        seq = ++seq_;
    }
    // Asked of every connection: one that is closing may never answer.
    Broadcast(MessageType::StatsRequest, BodyWriter().U32(seq).Get());
    std::unique_lock<std::mutex> lock(mutex_);
    // An answer that came before the wait began is found at once, and one with another number is
    // passed over.
    if (!changed_.wait_for(lock, timeout, [&] { return stats_ && stats_->first == seq; })) {
        return std::nullopt;
    }
    return stats_->second;
}

}  // namespace pen_simulator
