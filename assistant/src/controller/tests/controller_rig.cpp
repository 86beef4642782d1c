/*
 * Gives the controller tests a TCP endpoint that never answers, a count over captured log records
 * and a recorder that turns Qt signals into text. A signal travels from the controller through a
 * queued connection to the mirror object, whose spies keep the arguments; Peek formats them,
 * WaitFor polls Peek, and Take also empties the spies. Nothing is delivered until the test's
 * thread processes events, so the Qt application must exist first.
 */
#include "controller_rig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaMethod>
#include <algorithm>

#include "vorn/test_support/eventually.h"

namespace vellix::testing {
namespace {

// QVariant::toString gives no text for a list of several strings, so a list is joined here: "a",
// "" and "b" become "[a||b]".
std::string ArgumentText(const QVariant& value) {
    if (value.type() == QVariant::StringList) {
        return "[" + value.toStringList().join("|").toStdString() + "]";
    }
    if (value.type() == QVariant::Bool) {
        return value.toBool() ? "true" : "false";
    }
    return value.toString().toStdString();
}

}  // namespace

SilentListener::SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is still zero, so bind lets the kernel pick a free one and
    // getsockname reads it back. If a step fails, port_ stays 0.
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool SilentListener::HasPendingConnection() const {
    pollfd entry{fd_, POLLIN, 0};
    // The time-out of 0 makes this a look without waiting; nothing is accepted.
    return poll(&entry, 1, 0) == 1;
}

int CountRecords(const Vorn::Testing::LogCapture& logs, const std::string& text) {
    const auto records = logs.Records();
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const auto& record) {
        return record.find(text) != std::string::npos;
    }));
}

void EnsureQtApplication() {
    // QCoreApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "vellix_assistant_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
}

SignalRecorder::SignalRecorder(WSSController& controller) {
    const QMetaObject* meta = controller.metaObject();
    // Starting at methodOffset leaves out the signals inherited from QObject.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal) {
            continue;
        }
        QObject::connect(&controller, method, &mirror_, method, Qt::QueuedConnection);
        // QSignalSpy expects the signature as the SIGNAL macro writes it, with a leading "2".
        const std::string signature = "2" + method.methodSignature().toStdString();
        spies_.emplace_back(method.name().toStdString(),
                            std::make_unique<QSignalSpy>(&mirror_, signature.c_str()));
    }
}

std::vector<std::string> SignalRecorder::Peek() const {
    std::vector<std::string> texts;
    for (const auto& [name, spy] : spies_) {
        for (const QList<QVariant>& arguments : *spy) {
            std::string text = name + "(";
            for (int i = 0; i < arguments.size(); ++i) {
                text += (i > 0 ? "," : "") + ArgumentText(arguments[i]);
            }
            texts.push_back(text + ")");
        }
    }
    return texts;
}

// The spies are not emptied here, so an emission from before the call counts too, back to the last
// Take.
bool SignalRecorder::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
    return Vorn::Testing::Eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const auto texts = Peek();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        },
        limit);
}

std::vector<std::string> SignalRecorder::Take() {
    // Delivers what is already queued, which would otherwise turn up in the next Take.
    QCoreApplication::processEvents();
    std::vector<std::string> texts = Peek();
    for (auto& entry : spies_) {
        entry.second->clear();
    }
    return texts;
}

}  // namespace vellix::testing
