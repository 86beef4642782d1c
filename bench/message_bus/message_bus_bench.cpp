// Synchronous publish of two values to ten subscribers of one topic, on the framework's message
// bus and on POCO's NotificationCenter. Prints the median time per publish of each and their
// ratio. Not a test: run it by hand on an idle machine.
#include <benchmark/benchmark.h>

#include <Poco/AutoPtr.h>
#include <Poco/NObserver.h>
#include <Poco/Notification.h>
#include <Poco/NotificationCenter.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vorn/subsystem/message_bus_system.h"

namespace {

constexpr int kSubscribers = 10;
constexpr const char* kTopic = "/battery";
const std::string kText = "percentage";

// Keeps the receivers' work from being optimised away.
long long receivedTotal = 0;

// Two payloads: two numbers (held inside each Vorn::Any) and a number with a text (on the heap,
// shared by the holders the subscribers get for as long as they only read it). Subscribers read
// through AnyCast to const references, the read-only access.
void BusPublishNumbers(benchmark::State& state) {
    Vorn::MessageBusSystem bus;
    for (int i = 0; i < kSubscribers; ++i) {
        bus.Subscribe(kTopic, [](Vorn::Any value, Vorn::Any other) {
            receivedTotal += Vorn::AnyCast<int>(value) + Vorn::AnyCast<int>(other);
        });
    }
    for (auto _ : state) {
        bus.Publish(kTopic, 42, 7);
    }
}

void BusPublishText(benchmark::State& state) {
    Vorn::MessageBusSystem bus;
    for (int i = 0; i < kSubscribers; ++i) {
        bus.Subscribe(kTopic, [](Vorn::Any value, Vorn::Any text) {
            receivedTotal += Vorn::AnyCast<int>(value) +
                             static_cast<long long>(Vorn::AnyCast<const std::string&>(text).size());
        });
    }
    for (auto _ : state) {
        bus.Publish(kTopic, 42, kText);
    }
}

// The same two payloads as one POCO notification each, shared by all observers.
template <typename Second>
class PairNotification : public Poco::Notification {
public:
    PairNotification(int value, const Second& second) : value(value), second(second) {}
    const int value;
    const Second second;
};

long long Weight(int number) {
    return number;
}
long long Weight(const std::string& text) {
    return static_cast<long long>(text.size());
}

template <typename Second>
class PairReceiver {
public:
    void Receive(const Poco::AutoPtr<PairNotification<Second>>& notification) {
        receivedTotal += notification->value + Weight(notification->second);
    }
};

template <typename Second>
void PocoPublish(benchmark::State& state, Second second) {
    using Observer = Poco::NObserver<PairReceiver<Second>, PairNotification<Second>>;
    Poco::NotificationCenter center;
    std::vector<PairReceiver<Second>> receivers(kSubscribers);
    for (auto& receiver : receivers) {
        center.addObserver(Observer(receiver, &PairReceiver<Second>::Receive));
    }
    for (auto _ : state) {
        center.postNotification(new PairNotification<Second>(42, second));
    }
    for (auto& receiver : receivers) {
        center.removeObserver(Observer(receiver, &PairReceiver<Second>::Receive));
    }
}

void PocoPublishNumbers(benchmark::State& state) {
    PocoPublish(state, 7);
}

void PocoPublishText(benchmark::State& state) {
    PocoPublish(state, kText);
}

BENCHMARK(BusPublishNumbers)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PocoPublishNumbers)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BusPublishText)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PocoPublishText)->Repetitions(9)->ReportAggregatesOnly(true);

// Prints as usual and keeps the median of every benchmark for the ratio at the end.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nsynchronous publish to %d subscribers, median per publish:\n", kSubscribers);
    for (const char* payload : {"Numbers", "Text"}) {
        const auto bus = reporter.medians.find(std::string("BusPublish") + payload);
        const auto poco = reporter.medians.find(std::string("PocoPublish") + payload);
        if (bus == reporter.medians.end() || poco == reporter.medians.end()) {
            continue;  // a filter left one side out
        }
        std::printf("  %-8s bus %8.1f ns   POCO %8.1f ns   throughput ratio bus/POCO %.2f\n",
                    payload, bus->second, poco->second, poco->second / bus->second);
    }
    std::printf("  (a ratio above 1: the bus publishes faster)\n");
    return receivedTotal == 0 ? 1 : 0;
}
