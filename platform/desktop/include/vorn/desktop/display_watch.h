#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorn/desktop/display_target.h"
#include "vorn/system/file_change_watch.h"

namespace Vorn {
namespace Desktop {

// Tells a program without a desktop when looking for one again may succeed, so that it can sleep
// until then instead of looking now and then: a login session appearing or changing
// (FindDisplayTarget finds displays through them), or the socket of the display found appearing.
// Made before the look, so that nothing that happens after it is missed.
class DisplayWatch {
public:
    // What is watched; Places() are the machine's own.
    struct Places {
        std::string socketFolder;  // where local X servers put their sockets, X<number>
        std::vector<std::string> sessionFolders;  // every entry made, written or removed counts
        std::vector<std::string> sessionFiles;    // made or written counts
        // Whether a session exists whose environment may yet name a display: that can change
        // without any file changing.
        std::function<bool()> sessionWithoutDisplay;
    };
    static Places MachinePlaces();

    explicit DisplayWatch(Places places = MachinePlaces());

    // What tells when to look again after a look that found `target` (or nothing) but could not
    // connect.
    enum class Coverage {
        Events,  // the events alone
        // The display's socket is there: its server may have made it after the look, which then
        // came too early, or the server refuses; the watch cannot tell which.
        SocketThere,
        // Only looking now and then (a display on another machine, a session without a display,
        // or a place that cannot be watched).
        Interval,
    };
    Coverage Covers(const std::optional<DisplayTarget>& target);
    // Readable when something may have changed; -1 when nothing can be watched.
    int Descriptor() const { return files_.Descriptor(); }
    // Reads what is pending, without waiting: true when it is time to look again.
    bool TakeChanges() { return files_.TakeChanges(); }

private:
    Places places_;
    FileChangeWatch files_;
};

// The socket a display such as ":0" or "unix:0.1" is reached through in `socketFolder`; empty for
// a display on another machine or a name that is no display.
std::string LocalSocketOf(const std::string& display, const std::string& socketFolder);

}  // namespace Desktop
}  // namespace Vorn
