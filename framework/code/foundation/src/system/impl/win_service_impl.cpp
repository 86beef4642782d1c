/*
 * Keeps services as systemd unit files, translating between this object's fields and UnitSettings.
 * Create and Update first pass CheckSettings, then render the settings, hand the text to
 * UnitFolder, adjust the boot link and finally reload systemd; Query goes the other way and fills
 * the fields from a parsed unit. Missing required fields throw, while other failures come back as
 * a Result with a service error number.
 */
#include "system/impl/win_service_impl.h"

#include "system/impl/unit_file.h"
#include "system/impl/unit_folder.h"
#include "vorn/foundation/exception.h"

namespace Vorn {
namespace {

WinService::Result Outcome(int error) {
    return {std::error_code(error, ServiceErrorCategory()), error == 0};
}

bool StartsAtBoot(std::int32_t startType) {
    return startType == WinService::Auto || startType == WinService::AutoDelayed;
}

// For writing, a type outside the range becomes OwnProcess; Query reports such a stored type as 0
// instead.
std::int32_t KnownServiceType(std::int32_t type) {
    return type >= WinService::FileSystemDriver && type <= WinService::ShareProcess
               ? type
               : WinService::OwnProcess;
}

}  // namespace

// Returns 0 or the first error found. A bad service name has its own number, while a bad
// dependency, text or command line shares the invalid parameter one.
int WinServiceImpl::CheckSettings() const {
    if (!IsValidServiceName(name)) {
        return ServiceError::kInvalidName;
    }
    for (const auto& dependency : dependencies) {
        if (!IsValidServiceName(dependency)) {
            return ServiceError::kInvalidParameter;
        }
    }
    // These texts end up inside the unit file, so they are checked before anything is rendered.
    // The command line must also name a program as its first argument.
    const bool textsSafe =
        IsUnitSafeText(displayName) && IsUnitSafeText(description) && IsUnitSafeText(binaryPath);
    const auto arguments = SplitCommandLine(binaryPath);
    if (!textsSafe || arguments.empty() || arguments[0].empty()) {
        return ServiceError::kInvalidParameter;
    }
    return 0;
}

// An empty argument means the object's own name. When the name is invalid or the unit cannot be
// read, the fields stay untouched.
bool WinServiceImpl::Query(const std::string& serviceName) {
    const std::string wanted = serviceName.empty() ? name : serviceName;
    std::string text;
    if (!IsValidServiceName(wanted) || UnitFolder().Read(wanted, text) != 0) {
        return false;
    }
    const UnitSettings settings = ParseUnit(text);
    name = wanted;
    displayName = settings.displayName;
    binaryPath = settings.commandLine;
    // The unit holds a delayed start as Auto plus a flag, and the two are folded back into
    // AutoDelayed here. The flag has no effect with other start types.
    startType = settings.startType == WinService::Auto && settings.delayedStart
                    ? WinService::AutoDelayed
                    : settings.startType;
    serviceType = settings.serviceType >= WinService::FileSystemDriver &&
                          settings.serviceType <= WinService::ShareProcess
                      ? settings.serviceType
                      : 0;
    dependencies.insert(dependencies.end(), settings.dependencies.begin(),
                        settings.dependencies.end());
    if (!settings.description.empty()) {
        description = settings.description;
    }
    return true;
}

WinService::Result WinServiceImpl::Create() {
    if (name.empty()) {
        VORN_THROW(InvalidArgumentException, 0);
    }
    if (const int error = CheckSettings()) {
        return Outcome(error);
    }
    UnitSettings settings;
    settings.displayName = displayName;
    settings.description = description;
    settings.commandLine = binaryPath;
    settings.startType = startType == WinService::AutoDelayed ? WinService::Auto : startType;
    settings.serviceType = KnownServiceType(serviceType);
    settings.delayedStart = startType == WinService::AutoDelayed;
    settings.dependencies = dependencies;
    settings.restartDelay = restartDelay;
    const UnitFolder folder;
    // Install refuses an existing unit, so a failure here ends the call before the other service's
    // boot link is touched.
    if (const int error = folder.Install(name, RenderUnit(settings))) {
        return Outcome(error);
    }
    // A service that would not start at boot as asked is not left behind half configured.
    if (const int error = folder.SetStartsAtBoot(name, StartsAtBoot(startType))) {
        folder.Remove(name);
        return Outcome(error);
    }
    folder.Reload();
    return Outcome(0);
}

WinService::Result WinServiceImpl::Update() {
    if (name.empty() || binaryPath.empty()) {
        VORN_THROW(InvalidArgumentException, 0);
    }
    if (const int error = CheckSettings()) {
        return Outcome(error);
    }
    const UnitFolder folder;
    std::string text;
    if (const int error = folder.Read(name, text)) {
        return Outcome(error);
    }
    // Starts from the stored unit, so settings not assigned below, such as the service type,
    // survive the update.
    UnitSettings settings = ParseUnit(text);
    settings.displayName = displayName;
    settings.description = description;
    settings.commandLine = binaryPath;
    settings.startType = startType == WinService::AutoDelayed ? WinService::Auto : startType;
    // Other start types leave the delayed start as it was, as the service database does.
    settings.delayedStart = settings.delayedStart || startType == WinService::AutoDelayed;
    settings.dependencies = dependencies;
    if (restartDelay) {
        settings.restartDelay = restartDelay;
    }
    if (const int error = folder.Replace(name, RenderUnit(settings))) {
        return Outcome(error);
    }
    const int error = folder.SetStartsAtBoot(name, StartsAtBoot(settings.startType));
    // Runs even when changing the boot link failed, because the unit file has already been
    // replaced.
    folder.Reload();
    return Outcome(error);
}

WinService::Result WinServiceImpl::Delete() {
    if (name.empty()) {
        VORN_THROW(InvalidArgumentException, 0);
    }
    if (!IsValidServiceName(name)) {
        return Outcome(ServiceError::kInvalidName);
    }
    const UnitFolder folder;
    std::string text;
    // Serves as the existence test: a missing unit returns its error before any stop is requested.
    // The text itself is not used.
    if (const int error = folder.Read(name, text)) {
        return Outcome(error);
    }
    // Requested while the unit file is still in place, and without waiting, so the service may
    // still be stopping when Delete returns.
    folder.RequestStop(name);
    const int error = folder.Remove(name);
    folder.Reload();
    return Outcome(error);
}

}  // namespace Vorn
