/*
 * Keeps the settings of a service in a WinServiceImpl and supplies the error category that gives
 * service codes their texts. Setters and getters only touch the fields in memory, so a setter
 * alone has no effect outside the object. Query, Create, Update and Delete are passed to the
 * implementation, which works with those same fields at hand.
 */
#include "vorn/system/win_service.h"

#include "system/impl/win_service_impl.h"

namespace Vorn {
namespace {

class ServiceErrors : public std::error_category {
public:
    const char* name() const noexcept override { return "vorn.service"; }
    std::string message(int code) const override {
        switch (code) {
            case 0:
                return "success";
            case ServiceError::kAccessDenied:
                return "access to the service database was denied";
            case ServiceError::kWriteFault:
                return "the service configuration could not be written";
            case ServiceError::kReadFault:
                return "the service configuration could not be read";
            case ServiceError::kInvalidParameter:
                return "a service setting cannot be stored";
            case ServiceError::kInvalidName:
                return "the service name is not valid";
            case ServiceError::kServiceDoesNotExist:
                return "the service is not installed";
            case ServiceError::kServiceExists:
                return "the service is installed already";
            // Codes without a text of their own still give a message that carries the number.
            default:
                return "service error " + std::to_string(code);
        }
    }
};

}  // namespace

const std::error_category& ServiceErrorCategory() {
    // Error categories compare by address, so every caller must get this one object for equal
    // codes to compare equal. It is made on the first call.
    static const ServiceErrors category;
    return category;
}

WinService::WinService() : WinService(std::string()) {}
WinService::WinService(const std::string& name) : impl_(std::make_unique<WinServiceImpl>(name)) {}
WinService::~WinService() = default;

void WinService::SetDisplayName(const std::string& displayName) {
    impl_->displayName = displayName;
}
void WinService::SetDescription(const std::string& description) {
    impl_->description = description;
}
void WinService::SetBinaryPath(const std::string& binaryPath) {
    impl_->binaryPath = binaryPath;
}
void WinService::SetStartType(StartType startType) {
    impl_->startType = startType;
}
// Kept as given, in seconds; a negative or very large value is not refused here.
void WinService::SetRestartDelay(std::int64_t seconds) {
    impl_->restartDelay = seconds;
}
// Names are appended without a search for duplicates, so adding one twice lists it twice.
void WinService::AddDependency(const std::string& name) {
    impl_->dependencies.push_back(name);
}

// Like the other getters that return a reference, this one points into the implementation: the
// reference must not outlive the service, and one to a setting shows later changes.
const std::string& WinService::GetName() const {
    return impl_->name;
}
const std::string& WinService::GetDisplayName() const {
    return impl_->displayName;
}
const std::string& WinService::GetDescription() const {
    return impl_->description;
}
const std::string& WinService::GetBinaryPath() const {
    return impl_->binaryPath;
}
WinService::StartType WinService::GetStartType() const {
    // The cast checks no range, so the implementation must keep only values of StartType in this
    // field.
    return static_cast<StartType>(impl_->startType);
}
std::int32_t WinService::GetServiceType() const {
    return impl_->serviceType;
}
const std::vector<std::string>& WinService::GetDependencies() const {
    return impl_->dependencies;
}

bool WinService::Query(const std::string& name) {
    return impl_->Query(name);
}
WinService::Result WinService::Create() {
    return impl_->Create();
}
WinService::Result WinService::Update() {
    return impl_->Update();
}
WinService::Result WinService::Delete() {
    return impl_->Delete();
}

}  // namespace Vorn
