#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "vorn/subsystem/dynamic_subsystem.h"
#include "vorn/system/dynamic_library.h"

namespace Vorn {

class ApplicationBase;
class Configuration;

// Loads the dynamic subsystems of one folder: every "<name><dynamicsystem.suffix>.so" in it, each
// asked for its subsystem through ___InstantiateVornDynamicSubsystem___, ordered by the
// dependencies they declare. A library stays loaded while its subsystem is held; Unload frees all.
//
// Libraries come only from a folder, and are only files, that no account other than the
// program's own (or root) can write; others are refused with a log record.
class SubsystemLoader {
public:
    struct DynamicSystemContext {
        std::string name;  // the file name without extension, suffix included
        DynamicLibrary library;
        std::shared_ptr<DynamicSubsystem> subsystem;
    };

    // Configuration and application default to those of the process-wide application, looked up
    // when Load runs.
    explicit SubsystemLoader(Configuration* configuration = nullptr,
                             ApplicationBase* application = nullptr);
    SubsystemLoader(const SubsystemLoader&) = delete;
    SubsystemLoader& operator=(const SubsystemLoader&) = delete;
    ~SubsystemLoader();

    // Load failures of single libraries are logged; exceptions (a missing "dynamicsystem.suffix",
    // or one thrown by a library) pass to the caller.
    void Load(const std::string& folder);
    std::vector<std::shared_ptr<Subsystem>> GetSubsystems();
    void Unload();

private:
    Configuration* configuration_;
    ApplicationBase* application_;
    std::list<std::shared_ptr<DynamicSystemContext>> contexts_;
};

}  // namespace Vorn
