#pragma once

#include <string>

namespace Vorn {

// The folder of service units and the changes made in it. Each returns 0 or a service error
// number (see win_service.h).
class UnitFolder {
public:
    UnitFolder();

    const std::string& Path() const { return path_; }
    std::string UnitPath(const std::string& name) const;
    // 0 and the text, or 1060 when the unit does not exist, or another error.
    int Read(const std::string& name, std::string& text) const;
    // Puts a new unit in place; 1073 when one exists already, which is then left unchanged.
    int Install(const std::string& name, const std::string& text) const;
    // Replaces an existing unit; 1060 when there is none.
    int Replace(const std::string& name, const std::string& text) const;
    // Links the unit into the boot target's wants folder, or removes that link.
    int SetStartsAtBoot(const std::string& name, bool atBoot) const;
    int Remove(const std::string& name) const;
    // Asks systemd to stop the unit without waiting; only where systemd manages this folder.
    void RequestStop(const std::string& name) const;
    // Lets systemd see the changes; only where systemd manages this folder.
    void Reload() const;

private:
    bool ManagedBySystemd() const;
    int WriteTemporary(const std::string& name, const std::string& text,
                       std::string& temporary) const;

    std::string path_;
};

}  // namespace Vorn
