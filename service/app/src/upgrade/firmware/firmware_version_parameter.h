#pragma once

#include <string>

#include "libs/upgrade/update_server.h"

namespace app::upgrade::firmware {

// What a firmware version check sends that depends on the pen model. The caller sets the pen's
// version and the computer's MAC before a check.
class FirmwareVersionParameter {
public:
    virtual std::string GetUrl() const = 0;
    virtual std::string GetAppKey() const = 0;
    virtual std::string GetPlatform() const = 0;
    virtual std::string GetResourceTag() const = 0;
    virtual ~FirmwareVersionParameter() = default;

    std::string version;  // the pen's firmware version as the pen reports it
    std::string mac;      // the computer's MAC, bytes joined by ":"
};

// The pen model QX2.
class FirmwareVersionParameterQX2 : public FirmwareVersionParameter {
public:
    explicit FirmwareVersionParameterQX2(libs::upgrade::UpdateServer server)
        : server_(std::move(server)) {}

    std::string GetUrl() const override { return server_.VersionUrl(); }
    std::string GetAppKey() const override { return server_.appKey; }
    std::string GetPlatform() const override { return "in_app_update"; }
    std::string GetResourceTag() const override { return "vellix_firmware"; }

private:
    libs::upgrade::UpdateServer server_;
};

// The pen model QX1: the same server, its own firmware.
class FirmwareVersionParameterQX1 : public FirmwareVersionParameterQX2 {
public:
    using FirmwareVersionParameterQX2::FirmwareVersionParameterQX2;

    std::string GetResourceTag() const override { return "vellix_firmware_qx1_tavik"; }
};

}  // namespace app::upgrade::firmware
