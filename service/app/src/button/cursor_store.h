#pragma once

#include <memory>
#include <string>

namespace Vorn {
class WinRegistry;
}

namespace system_mouse_cursor {

// Where the user's cursor set is kept: one text value per cursor role.
class CursorStore {
public:
    virtual ~CursorStore() = default;
    // The value with environment references expanded; empty when missing or unreadable.
    virtual std::string Get(const std::string& role) = 0;
    // Throws a framework exception when the value cannot be written.
    virtual void Set(const std::string& role, const std::string& value) = 0;
};

// The user's "Control Panel\Cursors" key (reached from the root service through the logged-on
// user's hive), written as expandable strings.
class RegistryCursorStore : public CursorStore {
public:
    RegistryCursorStore();
    ~RegistryCursorStore() override;
    std::string Get(const std::string& role) override;
    void Set(const std::string& role, const std::string& value) override;

private:
    std::unique_ptr<Vorn::WinRegistry> key_;
};

}  // namespace system_mouse_cursor
