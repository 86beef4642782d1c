#pragma once

#include <memory>
#include <string>

#include "upgrade/firmware/firmware_version_parameter.h"

namespace app::upgrade::firmware {

// The result of one firmware version check.
class FirmwareVersionChecker {
public:
    // Asks the update server whether newer firmware exists for the parameter's pen. Never empty:
    // any failure (no answer, a status other than 200, an answer that is not a JSON object with a
    // boolean `hasUpdate`, an update whose texts are missing or malformed) gives a result without
    // update, marked as failed. Blocks for one request, bounded by the HTTP client's transfer
    // time-out.
    static std::shared_ptr<FirmwareVersionChecker> Check(
        const std::shared_ptr<FirmwareVersionParameter>& parameter);

    std::string version;  // the pen's version when it was checked
    bool hasUpdate = false;
    std::string targetVersionCode;
    std::string downloadUrl;
    std::string fileMd5;
    bool checkFailed = false;  // no usable answer: nothing is known about newer firmware

private:
    // One request; false when it gives no usable answer (logged).
    static bool Ask(const FirmwareVersionParameter& parameter, FirmwareVersionChecker& result);
};

}  // namespace app::upgrade::firmware
