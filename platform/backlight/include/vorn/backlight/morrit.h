#pragma once

#include <memory>
#include <string>

#include "vorn/subsystem/subsystem.h"

// The panel backlight client over the kernel's backlight class (/sys/class/backlight): the first
// device there that offers "bl_power" is the panel's. Each call reads or writes that file.
class Morrit {
public:
    // `folder` holds one sub-folder per backlight device.
    explicit Morrit(std::string folder);

    // Whether a backlight device was found.
    bool HasBacklight() const { return !device_.empty(); }
    const std::string& DevicePath() const { return device_; }

    // 0 on success, with `on` filled; otherwise an errno value.
    int GetBackLightState(bool& on) const;
    // 0 on success; otherwise an errno value.
    int SetBackLightState(bool on);

private:
    std::string device_;
};

namespace Vorn {

// What users of the backlight subsystem see of it: the client.
class Morrit {
public:
    Morrit();
    Morrit(const Morrit&);
    Morrit& operator=(const Morrit&);
    virtual ~Morrit();

    virtual ::Morrit& GetMorrit() = 0;
};

// The subsystem "MorritSystem". It reads the backlight folder from `morrit.backlightdir`
// (/sys/class/backlight when absent); a machine without a backlight fails Initialize, so the
// application drops the subsystem.
class MorritSystem : public Subsystem, public Morrit {
public:
    MorritSystem();
    ~MorritSystem() override;

    const char* Name() const override;
    ::Morrit& GetMorrit() override;

protected:
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    void Start() override;
    void Stop() override;

private:
    std::shared_ptr<::Morrit> client_;
    std::string folder_;
    std::string device_;
};

// The name users look the subsystem up by.
extern const char* const kMorritSystemName;

}  // namespace Vorn
