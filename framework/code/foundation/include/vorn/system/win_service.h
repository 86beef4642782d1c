#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace Vorn {

// Error numbers the service functions report, with the numbering of the service database.
namespace ServiceError {
constexpr int kAccessDenied = 5;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kInvalidParameter = 87;
constexpr int kInvalidName = 123;
constexpr int kServiceDoesNotExist = 1060;
constexpr int kServiceExists = 1073;
}  // namespace ServiceError

// The category of those numbers; its texts describe them.
const std::error_category& ServiceErrorCategory();

class WinServiceImpl;

// One service of the machine's service database, kept as a systemd unit file
// (<name>.service) in the unit folder: /etc/systemd/system, or the folder named by
// VORN_SYSTEMD_UNIT_DIR. Create, Update and Delete write the whole unit at once, so a service is
// never left half configured; systemctl is asked to reload only when systemd runs and the unit
// folder is the system's.
class WinService {
public:
    enum StartType : std::int32_t { Auto = 0, Manual = 1, Disabled = 2, AutoDelayed = 3 };
    enum ServiceType : std::int32_t {
        FileSystemDriver = 1,
        KernelDriver = 2,
        OwnProcess = 3,
        ShareProcess = 4,
    };
    using Result = std::pair<std::error_code, bool>;

    WinService();
    explicit WinService(const std::string& name);
    ~WinService();
    WinService(const WinService&) = delete;
    WinService& operator=(const WinService&) = delete;

    void SetDisplayName(const std::string& displayName);
    void SetDescription(const std::string& description);
    // The command line of the service program, quoted as on a command line.
    void SetBinaryPath(const std::string& binaryPath);
    void SetStartType(StartType startType);
    // Restart the service this many seconds after it failed; 0 removes the restart.
    void SetRestartDelay(std::int64_t seconds);
    void AddDependency(const std::string& name);

    const std::string& GetName() const;
    const std::string& GetDisplayName() const;
    const std::string& GetDescription() const;
    const std::string& GetBinaryPath() const;
    StartType GetStartType() const;
    std::int32_t GetServiceType() const;
    const std::vector<std::string>& GetDependencies() const;

    // Reads an installed service (an empty name: this object's) into this object; dependencies
    // are appended to those it holds. False when it is not installed or cannot be read.
    bool Query(const std::string& name = std::string());
    // Installs the service; error 1073 when it exists already (nothing is changed then).
    // Throws InvalidArgumentException for an empty name.
    Result Create();
    // Reconfigures an installed service; error 1060 when it is not installed. Throws
    // InvalidArgumentException for an empty name or an empty binary path.
    Result Update();
    // Asks the service to stop, without waiting, and removes it. Throws for an empty name.
    Result Delete();

private:
    std::unique_ptr<WinServiceImpl> impl_;
};

// Writes one event under `source` to the system log (syslog), and, when VORN_EVENTLOG_FILE names
// a file, appends it there as one line:
//   time TAB source TAB pid TAB information|warning|error TAB event id TAB message
// Level 2 is a warning, 3 an error, anything else information. False for an empty source or
// when the file cannot be written.
bool WriteEventLog(const std::string& source, std::uint32_t eventId, const std::string& message,
                   std::int32_t level);

}  // namespace Vorn
