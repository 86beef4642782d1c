// The desktop requests' role of the helper: answers each request of DesktopRequest but the hot
// keys' on the user's display, one at a time, and puts back what it changed when it ends.
#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <string>

#include "cursor_requests.h"
#include "display_connection.h"
#include "helper_events.h"
#include "input_actions.h"
#include "kept_capture.h"
#include "reply.h"
#include "request_loop.h"
#include "roles.h"
#include "text_typing.h"
#include "vorn/desktop/desktop_protocol.h"
#include "window_actions.h"
#include "window_list.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

using Handler = std::function<Reply(UserHelpers::FieldReader&)>;

// What the helper holds for the program between requests: the picture of the screen with the
// clipboard that offers it, and the cursors replaced.
class DesktopState {
public:
    DesktopState() {
        using R = DesktopRequest;
        const auto bind = [this](Reply (KeptCapture::*answer)(UserHelpers::FieldReader&)) {
            return [this, answer](UserHelpers::FieldReader& fields) {
                return (capture_.*answer)(fields);
            };
        };
        const auto cursors = [this](Reply (CursorRequests::*answer)(UserHelpers::FieldReader&)) {
            return [this, answer](UserHelpers::FieldReader& fields) {
                return (cursors_.*answer)(fields);
            };
        };
        handlers_ = {
            {R::SendKeys, SendKeys},
            {R::TypeText, TypeText},
            {R::MovePointer, MovePointer},
            {R::ClickLeft, ClickLeft},
            {R::ListWindows, ListWindows},
            {R::ActiveWindow, ActiveWindow},
            {R::ActivateWindow, ActivateWindow},
            {R::IsShellWindow, IsShellWindow},
            {R::RequestClose, RequestClose},
            {R::WindowExists, WindowExists},
            {R::MinimizedWindows, MinimizedWindows},
            {R::RestoreWindow, RestoreWindow},
            {R::ToggleShowingDesktop, ToggleShowingDesktop},
            {R::CaptureScreen, bind(&KeptCapture::Capture)},
            {R::CopyCapture, bind(&KeptCapture::CopyToClipboard)},
            {R::SaveCapture, bind(&KeptCapture::Save)},
            {R::ReleaseCapture, bind(&KeptCapture::Release)},
            {R::CursorSize, cursors(&CursorRequests::Size)},
            {R::CursorNames, cursors(&CursorRequests::Names)},
            {R::ReplaceCursors, cursors(&CursorRequests::Replace)},
            {R::RestoreCursors, cursors(&CursorRequests::Restore)},
        };
    }

    std::string Answer(const std::string& request) {
        if (request.empty()) {
            return "0an empty request";
        }
        const auto handler = handlers_.find(static_cast<DesktopRequest>(request[0]));
        if (handler == handlers_.end()) {
            return std::string("0no such request: ") + request[0];
        }
        UserHelpers::FieldReader fields(request, 1);
        const Reply reply = handler->second(fields);
        if (reply.text.size() > kLargestValue) {
            return "0the answer would be too large";
        }
        return (reply.done ? "1" : "0") + reply.text;
    }

    // The helper ends: the cursors go back, the clipboard is given up.
    void PutBack() {
        cursors_.PutBack();
        capture_.Stop();
    }

private:
    KeptCapture capture_;
    CursorRequests cursors_;
    std::map<DesktopRequest, Handler> handlers_;
};

}  // namespace

int RunDesktopRequests() {
    // The clipboard's and the cursor keeper's threads have connections of their own, and the
    // cursor owner's is shared between the request thread and the keeper.
    XInitThreads();
    InstallXHandlers();
    DesktopState state;
    return ServeRequests([&state](const std::string& request) { return state.Answer(request); },
                         [&state] { state.PutBack(); });
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
