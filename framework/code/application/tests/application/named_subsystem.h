#pragma once

#include "vorn/config/configuration.h"
#include "vorn/subsystem/subsystem.h"

namespace VornTest {

// A subsystem that does nothing but answer to the name it was given.
class NamedSubsystem : public Vorn::Subsystem {
public:
    explicit NamedSubsystem(const char* name) : name_(name) {}
    const char* Name() const override { return name_; }

protected:
    bool Initialize(Vorn::Configuration&) override { return true; }
    void Uninitialize() override {}

private:
    const char* name_;
};

}  // namespace VornTest
