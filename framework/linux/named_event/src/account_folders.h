#pragma once

#include <optional>
#include <string>
#include <vector>

#include "event_namespace.h"

namespace Vorn::Platform {

// Where the events of an ordinary account live. Under the accounts folder, which only root can
// make (a program of root makes it, and so does the installed tmpfiles.d entry at boot), every
// account keeps its events in a folder of its own named after its uid (0755): every account
// finds and reads every other's events, none can write, replace or lock another's, and what one
// account leaves behind (a folder, dead events, its locks) stays in its own folder. An account
// whose folder there cannot be had (the accounts folder is missing or not root's, or another
// account took the name first) keeps its events in $XDG_RUNTIME_DIR/vorn-events, a folder no
// other account can reach: its program then stays single for that account alone.
struct AccountFolders {
    std::optional<EventNamespace> shared;    // this account's folder under the accounts folder
    std::optional<EventNamespace> personal;  // the one in its runtime folder
    std::string why;                         // why neither can be had

    static AccountFolders ForThisAccount();

    // Where this account makes new events: its shared folder when it has one.
    const EventNamespace* Home() const;
    // Every folder where a running program of this account may hold an event, Home first: one
    // started before root made the accounts folder holds it in the personal folder.
    std::vector<EventNamespace> Own() const;
};

// The folders of the other accounts under the accounts folder that can be trusted to hold only
// their owner's events: named after the owner's uid, its own, writable by it alone.
std::vector<EventNamespace> OtherAccountsFolders();

}  // namespace Vorn::Platform
