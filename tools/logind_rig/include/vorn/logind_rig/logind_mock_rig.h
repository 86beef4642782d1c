#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DesktopRig {
class RigProcess;
}

namespace Vorn::Testing {

// A private system bus (dbus-daemon on a socket in a folder of its own) with one of
// python3-dbusmock's templates on it ("logind", "systemd"), serving `busName`, for one test.
// DBUS_SYSTEM_BUS_ADDRESS points at the bus while the object lives. `parameters` is the
// template's JSON ({"CanPowerOff": "no"}).
class SystemBusMockRig {
public:
    SystemBusMockRig(const std::string& templateName, const std::string& busName,
                     const std::string& parameters = "{}");
    ~SystemBusMockRig();
    SystemBusMockRig(const SystemBusMockRig&) = delete;
    SystemBusMockRig& operator=(const SystemBusMockRig&) = delete;

    // False (with the reason in Problem) when the bus or the mock did not come up.
    bool Running() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    // The methods called on the mock so far, one "<Method> <arguments>" a call.
    std::vector<std::string> Calls() const;

    // Stops the mock where it stands, as a service that never answers: what is sent to it waits
    // on the bus. Thaw lets it go on and returns once it has answered all that waited (Calls lists
    // it then); false when it does not.
    void Freeze();
    bool Thaw();
    // Ends the mock and starts it anew on the same bus, as a service that started again: it leaves
    // the bus and comes back with nothing added. False (with the reason in Problem) when it does
    // not come back.
    bool Restart();

protected:
    void SetProblem(const std::string& problem) { problem_ = problem; }

private:
    void StartMock();

    const std::string templateName_;
    const std::string busName_;
    const std::string parameters_;
    bool frozen_ = false;
    std::string folder_;
    std::string problem_;
    std::string savedAddress_;
    bool hadAddress_ = false;
    std::unique_ptr<DesktopRig::RigProcess> bus_;
    std::unique_ptr<DesktopRig::RigProcess> mock_;
};

// The login manager's mock.
class LogindMockRig : public SystemBusMockRig {
public:
    explicit LogindMockRig(const std::string& parameters = "{}")
        : SystemBusMockRig("logind", "org.freedesktop.login1", parameters) {}

    // A login session as logind describes it.
    struct Session {
        std::string id;    // "2", "c1"
        std::string seat;  // "seat0"; empty for none (a remote login)
        std::uint32_t uid = 0;
        std::string type;          // "x11", "wayland", "tty"
        std::uint32_t leader = 0;  // the process the session was made for
    };
    // Adds an active session; one on a seat becomes that seat's active session (the seat is made
    // when missing), told as logind tells it (PropertiesChanged). False (with the reason in
    // Problem) when the mock refuses.
    bool AddSession(const Session& session);
    // Changes the type of a session AddSession added, told as logind tells it.
    bool SetSessionType(const std::string& id, const std::string& type);
    // How many times seat0's ActiveSession was read, once seat0 is there (the mock logs no call to
    // an object it lacks).
    std::size_t ActiveSessionReads() const;
    // Sends, from a connection of its own (another unique name on the bus, as a program of any
    // account could), what logind and the bus send when seat0's active session or logind itself
    // changes: seat0's PropertiesChanged naming ActiveSession, and NameOwnerChanged handing
    // org.freedesktop.login1 to that connection. Each is addressed straight to every other
    // connection on the bus but logind's, as the system bus's usual rules let any account do.
    // Returns once the bus has passed them on, with the number of connections sent to; 0 (with the
    // reason in Problem) when they could not be sent.
    std::size_t ImpersonateLogind();
};

}  // namespace Vorn::Testing
