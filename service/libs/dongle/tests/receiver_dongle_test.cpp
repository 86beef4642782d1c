/*
 * Tests the dongle classes in both directions: the first two tests use a bare ReceiverDongle, the
 * rest a simulated dongle. With the simulator, a report passes through the reader thread to the
 * receiver registered for its command, and the pen receiver's callback puts the parsed object into
 * `collected_`. The other way, SenderDongle writes frames that the simulator records. Because
 * reports arrive on another thread, the tests wait for a known object or note before they check
 * anything. The simulator's counters of reads, opens and closes show what the checks on the
 * receiver alone cannot.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "dongle_rig.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/receiver/typed_receivers.h"
#include "libs/dongle/hid_dongle_models.h"
#include "libs/dongle/receiver_dongle.h"
#include "libs/dongle/sender_dongle.h"
#include "vorn/system_notify/device_event.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/process_figures.h"

using namespace libs;
using namespace libs::dongle;
using dongle_rig::Collected;
using pen_simulator::Dongle;
using pen_simulator::PenSimulator;
using Type = common::receiver::Receiver::Type;

namespace {

// Records the payloads it receives and every notification.
class RecordingReceiver : public common::receiver::Receiver {
public:
    explicit RecordingReceiver(Type type) : type_(type) {}
    // Nothing is signalled here, unlike in Notify: the test that checks payloads calls Receive on
    // its own thread and needs no wait.
    void Receive(const std::uint8_t* payload, std::size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        payloads.emplace_back(payload, payload + length);
    }
    void Notify(const char* text, std::size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        notes.emplace_back(text, length);
        changed_.notify_all();
    }
    bool WaitForNote() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also accepts a note that came before the wait began; false means that none
        // came within kWait.
        return changed_.wait_for(lock, dongle_rig::kWait, [&] { return !notes.empty(); });
    }
    std::size_t NoteCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notes.size();
    }
    Type GetType() const override { return type_; }

    // Public and read without the lock, which is sound only while no other thread can call Receive
    // or Notify; otherwise use NoteCount.
    std::vector<std::vector<std::uint8_t>> payloads;
    std::vector<std::string> notes;

private:
    Type type_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

std::vector<std::uint8_t> Report(std::uint8_t command) {
    return PenSimulator::MakeReport(command, 0x00, {0x02, 0x00});
}

class DongleTransport : public dongle_rig::DongleRigTest {
protected:
    // A receiver listening to an open external dongle, with a pen-state receiver registered.
    void Listen(Dongle model = Dongle::External) {
        // The order matters: the start opens the device, so the dongle must be plugged in first,
        // and the callback and receiver must be in place before the first report can arrive.
        sim_->Present(model);
        receiver_->SetDongle(CreateHidDongle(model == Dongle::External ? DongleKind::External
                                                                       : DongleKind::Internal));
        pen_->SetCallback(collected_.Callback());
        receiver_->AddReceiver(Type::Pen, pen_);
        // A failed ASSERT leaves only this helper; the test is marked as failed but its body goes
        // on.
        ASSERT_TRUE(receiver_->StartListen());
    }

    std::shared_ptr<ReceiverDongle> receiver_ = std::make_shared<ReceiverDongle>();
    std::shared_ptr<common::receiver::ReceiverPen> pen_ =
        std::make_shared<common::receiver::ReceiverPen>();
    Collected collected_;
};

}  // namespace

// Calls Receive directly, so the choice of receiver is tested without a reader thread or a device.
// Command 0x24 belongs to the button receiver, which gets the report without its first four bytes,
// while the pen receiver gets nothing.
TEST(ReceiverDongleReport, CommandByteSelectsTheReceiversAndThePayloadStartsAtByteFour) {
    ReceiverDongle dongle;
    auto button = std::make_shared<RecordingReceiver>(Type::Button);
    auto pen = std::make_shared<RecordingReceiver>(Type::Pen);
    dongle.AddReceiver(Type::Button, button);
    dongle.AddReceiver(Type::Pen, pen);

    auto report = Report(0x24);
    dongle.Receive(report.data(), report.size());
    ASSERT_EQ(1u, button->payloads.size());
    EXPECT_EQ(std::vector<std::uint8_t>(report.begin() + 4, report.end()), button->payloads[0]);
    EXPECT_TRUE(pen->payloads.empty());

    // An unknown command, a report of three bytes and an empty one must all be dropped; the empty
    // one also shows that no byte is read before the length is checked.
    for (auto bad :
         {Report(0x55), std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}, std::vector<std::uint8_t>{}}) {
        dongle.Receive(bad.data(), bad.size());
    }
    auto noHeader = Report(0x24);
    // The command stays 0x24, which was accepted above, so only the changed header byte can be the
    // reason for the refusal.
    noHeader[1] = 0x00;
    dongle.Receive(noHeader.data(), noHeader.size());
    EXPECT_EQ(1u, button->payloads.size());
    EXPECT_TRUE(pen->payloads.empty());

    // Unlike a report, a notification has no command to select by and goes to both receivers.
    dongle.Notify("gone", 4);
    EXPECT_EQ(std::vector<std::string>{"gone"}, button->notes);
    EXPECT_EQ(std::vector<std::string>{"gone"}, pen->notes);
}

TEST(ReceiverDongleReport, StartWithoutADongleLeavesItStopped) {
    ReceiverDongle dongle;
    EXPECT_FALSE(dongle.StartListen());
    EXPECT_TRUE(dongle.IsStopped());
    // A stop without an earlier successful start must simply return.
    dongle.StopListen();
    EXPECT_FALSE(dongle.HasDongle());
}

TEST_F(DongleTransport, OpensThePenInterfaceAndHandsOnItsReports) {
    Listen();
    EXPECT_FALSE(receiver_->StartListen()) << "a second start must not start a second reader";
    sim_->SendBattery(Dongle::External, 64);
    ASSERT_TRUE(collected_.WaitFor(1));
    auto battery = std::dynamic_pointer_cast<common::pen::PenBattery>(collected_.Objects()[0]);
    ASSERT_NE(nullptr, battery);
    EXPECT_EQ(64, battery->percentage());

    receiver_->StopListen();
    EXPECT_TRUE(receiver_->IsStopped());
    // The stop also lets go of the dongle, so another start needs a new SetDongle first.
    EXPECT_FALSE(receiver_->HasDongle());
    // Stopping twice must do no harm.
    receiver_->StopListen();
}

TEST_F(DongleTransport, ProbeAndOpenFollowWhichDongleIsPlugged) {
    EXPECT_EQ(std::nullopt, ProbeDongle());
    auto internal = CreateHidDongle(DongleKind::Internal);
    EXPECT_FALSE(internal->Open());
    EXPECT_EQ("open hid failed.", internal->LastError());

    ReceiverDongle receiver;
    // A dongle that is set but cannot be opened must leave the receiver stopped, just as having
    // none does.
    receiver.SetDongle(internal);
    EXPECT_FALSE(receiver.StartListen());
    EXPECT_TRUE(receiver.IsStopped());

    sim_->Present(Dongle::Internal);
    EXPECT_EQ(DongleKind::Internal, ProbeDongle());
    sim_->Present(Dongle::External);
    // The internal dongle is still plugged in, as the start on it below shows, so with both
    // present the probe answers External.
    EXPECT_EQ(DongleKind::External, ProbeDongle());

    receiver.SetDongle(CreateHidDongle(DongleKind::Internal));
    EXPECT_TRUE(receiver.StartListen());
    receiver.StopListen();
}

TEST_F(DongleTransport, SenderWritesTheFrameAndThePenAnswers) {
    Listen();
    pen_simulator::PenProfile qx2;
    qx2.model = pen_simulator::PenModel::QX2;
    sim_->AttachPen(Dongle::External, qx2);
    // Attaching the pen brings a report of its own. Waiting for it here fixes the order: object 0
    // is that report and object 1 the answer to the request below.
    ASSERT_TRUE(collected_.WaitFor(1));

    // This shared pointer keeps the dongle object alive beyond StopListen, so the last Send meets
    // a closed dongle and not a destroyed one.
    auto dongle = receiver_->GetDongle().lock();
    SenderDongle sender(dongle);
    auto request = common::pen::PenConnection::Create();
    ASSERT_TRUE(sender.Send(request));
    ASSERT_TRUE(sim_->WaitForFrames(1, dongle_rig::kWait));
    auto frames = sim_->Frames();
    EXPECT_EQ(Dongle::External, frames[0].dongle);
    auto expected = request->Pack();
    EXPECT_EQ(std::vector<std::uint8_t>(expected.begin(), expected.end()), frames[0].bytes);

    ASSERT_TRUE(collected_.WaitFor(2));
    auto reply = std::dynamic_pointer_cast<common::pen::PenConnection>(collected_.Objects()[1]);
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(common::pen::PenConnection::kConnected, reply->state());
    // The origin in the answer follows the model of the attached pen, which is why the profile was
    // set to QX2.
    EXPECT_EQ(common::pen::PenConnection::kQX2Dongle, reply->from());

    // An object that is not a frame has no bytes to write, so Send must refuse it even while the
    // dongle is open.
    struct NotAFrame : common::object::Object {
        NotAFrame() : Object(0) {}
    };
    EXPECT_FALSE(sender.Send(std::make_shared<NotAFrame>()));
    receiver_->StopListen();
    EXPECT_FALSE(sender.Send(common::pen::PenBattery::Create()));
}

// A dongle tells of its pen in one order: the answer to a question about the pen never brings an
// older state than a change it reported before. Questions go out all the time while the pen comes
// and goes; with the reports in order, the states read, each run of equal ones taken as one, are
// exactly the changes made. An answer that overtook a change would show as one state too many.
TEST_F(DongleTransport, AnswersAboutThePenNeverOvertakeItsChanges) {
    Listen();
    SenderDongle sender(receiver_->GetDongle().lock());
    std::atomic<bool> asking{true};
    std::thread asker([&] {
        while (asking) {
            sender.Send(common::pen::PenConnection::Create());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    constexpr int kChanges = 2000;
    for (int change = 0; change < kChanges; ++change) {
        // Even changes attach and odd ones detach, so each of them flips the state; change 0
        // connects the pen and change 1999 disconnects it.
        if (change % 2 == 0) {
            sim_->AttachPen(Dongle::External, pen_simulator::PenProfile{});
        } else {
            sim_->DetachPen(Dongle::External);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
    asking = false;
    // The thread uses `sender` and `asking` by reference and must be joined before the ASSERT
    // below can leave the test: destroying a joinable thread ends the program.
    asker.join();
    // A report behind every change; an answer still on its way tells the last state, which
    // adds nothing.
    sim_->SendBattery(Dongle::External, 1);
    ASSERT_TRUE(Vorn::Testing::Eventually([&] {
        const auto types = collected_.Types();
        return std::count(types.begin(), types.end(), common::object::kPenBattery) > 0;
    }));

    std::vector<int> states;
    for (const auto& object : collected_.Objects()) {
        const auto reply = std::dynamic_pointer_cast<common::pen::PenConnection>(object);
        // Questions start before the pen is first attached, and their "not connected" answers
        // would count as a state that no change made.
        if (!reply ||
            (states.empty() && reply->state() != common::pen::PenConnection::kConnected)) {
            continue;  // the battery report, and answers before the first change
        }
        // Connected, connected, gone, gone, connected is stored as three states. A late
        // "connected" after "gone" would start a run of its own and raise the count.
        if (states.empty() || states.back() != reply->state()) {
            states.push_back(reply->state());
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(kChanges), states.size());
}

TEST_F(DongleTransport, BadReportsReachNobody) {
    Listen();
    // The bad reports carry different values, 50 to 55, so a percentage that slips through tells
    // which of them it was.
    auto wrongMagic = PenSimulator::MakeReport(0x20, 0x03, {50});
    wrongMagic[0] = 0xAB;
    auto tooLong = PenSimulator::MakeReport(0x20, 0x03, {51});
    tooLong.push_back(0x00);
    auto tooShort = PenSimulator::MakeReport(0x20, 0x03, {52});
    tooShort.pop_back();
    auto lengthBeyondPayload = PenSimulator::MakeReport(0x20, 0x03, {53});
    // A length of 200 cannot fit into a report of 64 bytes; trusting it would read past the end.
    lengthBeyondPayload[5] = 200;
    const std::vector<std::vector<std::uint8_t>> bad = {
        wrongMagic,
        tooLong,
        tooShort,
        lengthBeyondPayload,
        {},
        PenSimulator::MakeReport(0x55, 0x03, {54}),
        PenSimulator::MakeReport(0x20, 0x07, {55}),
        PenSimulator::MakeReport(0x20, 0x03, {}),
    };
    for (const auto& report : bad) {
        sim_->SendReport(Dongle::External, report);
    }
    // Reports arrive in order: once this one is through, the bad ones have been handled.
    auto wrongChecksum = PenSimulator::MakeReport(0x20, 0x03, {99});
    // Inverts the last byte, yet the report is expected to arrive: a wrong checksum alone does not
    // get a report dropped.
    wrongChecksum[63] ^= 0xFF;
    sim_->SendReport(Dongle::External, wrongChecksum);
    ASSERT_TRUE(collected_.WaitFor(1));
    receiver_->StopListen();
    auto objects = collected_.Objects();
    // Exactly one object proves that none of the bad reports got through, before or after the good
    // one.
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(99, std::dynamic_pointer_cast<common::pen::PenBattery>(objects[0])->percentage());
}

TEST_F(DongleTransport, AnUnpluggedDongleDoesNotKeepTheReaderSpinning) {
    // With a pause of an hour, a second read within the test can only mean that the pause is not
    // kept, and the stop at the end can only return by waking the reader.
    receiver_->SetReadErrorPause(std::chrono::hours(1));
    Listen();
    // No voice report is ever sent; the receiver is there for the notification about the lost
    // dongle.
    auto watcher = std::make_shared<RecordingReceiver>(Type::Voice);
    receiver_->AddReceiver(Type::Voice, watcher);

    sim_->Remove(Dongle::External);
    // The note tells that the reader has met the error, so the first count is taken after the
    // failed read.
    ASSERT_TRUE(watcher->WaitForNote());
    auto before = sim_->QueryStats(dongle_rig::kWait);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto after = sim_->QueryStats(dongle_rig::kWait);
    ASSERT_TRUE(before && after);
    // A spinning reader would fail thousands of reads in that time.
    EXPECT_EQ(before->reads, after->reads);
    // One unplugging gives one note, however long the dongle stays away.
    EXPECT_EQ(1u, watcher->NoteCount());

    // Stopping wakes the paused reader at once.
    receiver_->StopListen();
    EXPECT_TRUE(receiver_->IsStopped());
}

// The reader waits up to a second for the next report: a silent pen wakes its thread about once
// a second, and a stop still ends the wait at once.
TEST_F(DongleTransport, ASilentPenWakesTheReaderAboutOnceASecondUntilAReportOrAStop) {
    Listen();
    sim_->SendBattery(Dongle::External, 64);
    // The first report proves that the reader thread is running before its reads and context
    // switches are counted.
    ASSERT_TRUE(collected_.WaitFor(1));
    const auto before = sim_->QueryStats(dongle_rig::kWait);
    const long switchesBefore = Vorn::Testing::ContextSwitches(getpid(), "DongleReader");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long switches = Vorn::Testing::ContextSwitches(getpid(), "DongleReader") - switchesBefore;
    const auto after = sim_->QueryStats(dongle_rig::kWait);
    ASSERT_TRUE(before && after);
    ASSERT_GE(switchesBefore, 0) << "no thread named DongleReader";
    // Two seconds of waits of up to a second make about two reads; the third allows for a wait
    // that was already under way at the first count.
    EXPECT_LE(after->reads - before->reads, 3u);
    EXPECT_LE(switches, 6);

    // A report sent after the silence must still get through, so the long wait does not cost any
    // data.
    sim_->SendBattery(Dongle::External, 65);
    ASSERT_TRUE(collected_.WaitFor(2));
    receiver_->StopListen();
    EXPECT_TRUE(receiver_->IsStopped());
}

// Where the library's wait goes on through the close's signal (a library that restarts its read),
// a stop still ends the reader: its wait ends by its time-out.
TEST_F(DongleTransport, AStopEndsTheReaderWhenTheLibraryWaitOutlastsSignals) {
    using SetReadsOutlastSignals = void (*)(int);
    // Looked up at run time among the libraries already loaded; null means that the loaded one
    // does not offer this switch, and the test cannot run.
    const auto setOutlast = reinterpret_cast<SetReadsOutlastSignals>(
        dlsym(RTLD_DEFAULT, "vellix_fake_hidapi_set_reads_outlast_signals"));
    ASSERT_NE(nullptr, setOutlast);
    Listen();
    sim_->SendBattery(Dongle::External, 64);
    ASSERT_TRUE(collected_.WaitFor(1));

    setOutlast(1);
    // The stop may hang, so it runs on a thread of its own and the test can put a limit on it. Ten
    // seconds is far above the one-second wait that should end it.
    auto stop = std::async(std::launch::async, [this] { receiver_->StopListen(); });
    const bool stopped = stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The switch is global to the process and would change the tests that run after this one.
    setOutlast(0);
    if (!stopped) {
        // Ends the stuck wait with a report, so that the test can end.
        sim_->SendBattery(Dongle::External, 65);
    }
    stop.get();
    EXPECT_TRUE(stopped) << "the stop waited on a read that no signal ends";
    EXPECT_TRUE(receiver_->IsStopped());
}

TEST_F(DongleTransport, ClosingOneDongleLeavesTheOtherWorking) {
    sim_->Present(Dongle::Internal);
    auto other = CreateHidDongle(DongleKind::Internal);
    // Opened directly, without a ReceiverDongle, so that two devices are open at once and only one
    // of them is closed by the stop.
    ASSERT_TRUE(other->Open());
    Listen(Dongle::External);
    receiver_->StopListen();

    sim_->SendBattery(Dongle::Internal, 42);
    std::uint8_t report[65] = {};
    int count = 0;
    // A read that returns 0 had no report yet and is tried again, up to 100 times; a negative
    // result ends the loop and fails the check below.
    for (int i = 0; i < 100 && count == 0; ++i) {
        count = other->Read(report, sizeof report);
    }
    ASSERT_EQ(64, count);
    // In a battery report the percentage is at byte 7.
    EXPECT_EQ(42, report[7]);
    auto stats = sim_->QueryStats(dongle_rig::kWait);
    ASSERT_TRUE(stats);
    // hidapi is shared by both dongles, so closing one must not shut the library down while the
    // other is open.
    EXPECT_EQ(0u, stats->exitsWithOpenDevices);
    other.reset();
    // The last user leaves; a fresh open sets hidapi up again.
    EXPECT_EQ(DongleKind::External, ProbeDongle());
}

TEST_F(DongleTransport, SendingWhileStoppingNeverTouchesAClosedDevice) {
    // The clash between a write and the close depends on timing, so it is tried 20 times, each
    // with a fresh receiver and device.
    for (int round = 0; round < 20; ++round) {
        receiver_ = std::make_shared<ReceiverDongle>();
        Listen();
        SenderDongle sender(receiver_->GetDongle().lock());
        std::atomic<bool> sending{true};
        std::thread writer([&] {
            while (sending) {
                // The result is ignored: during the stop either outcome is right, as long as no
                // write reaches a device that is closed.
                sender.Send(common::pen::PenBattery::Create());
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        receiver_->StopListen();
        sending = false;
        writer.join();
        EXPECT_FALSE(sender.Send(common::pen::PenBattery::Create()));
    }
    // Keeps the library connected to the simulator while its counters are read.
    auto keeper = CreateHidDongle(DongleKind::External);
    ASSERT_TRUE(keeper->Open());
    auto stats = sim_->QueryStats(dongle_rig::kWait);
    ASSERT_TRUE(stats);
    EXPECT_EQ(0u, stats->callsOnUnknownDevice);
    // The keeper is the one device still open, so opens exceed closes by exactly one; a larger gap
    // would be a device left open by a round.
    EXPECT_EQ(stats->opens, stats->closes + 1);
}

TEST_F(DongleTransport, PluggingRaisesDeviceEventsWithTheDonglesPaths) {
    const std::string socket = folder_ + "/device-events.sock";
    auto source = Vorn::MakeSocketDeviceEventSource(socket);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Vorn::DeviceEvent> events;
    // The source must listen before the simulator is told of the socket and plugs the dongle in,
    // or the arrival could be missed.
    ASSERT_TRUE(source->Start([&](const Vorn::DeviceEvent& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }));
    sim_->SetDeviceEventSocket(socket);
    sim_->Present(Dongle::Internal);
    sim_->Remove(Dongle::Internal);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, dongle_rig::kWait, [&] { return events.size() >= 2; }));
    }
    // After the stop the events are read without the lock.
    source->Stop();
    EXPECT_EQ(Vorn::DeviceAction::Arrival, events[0].action);
    EXPECT_EQ(Vorn::DeviceAction::Removal, events[1].action);
    int internalPaths = 0;
    // An arrival lists the paths of several interfaces; exactly one of them may be recognised as
    // the dongle, or it would be unclear which to open.
    for (const auto& path : events[0].paths) {
        internalPaths += FindDongleKind(path) == DongleKind::Internal ? 1 : 0;
    }
    EXPECT_EQ(1, internalPaths) << "one of the dongle's interfaces carries the pen";
}
