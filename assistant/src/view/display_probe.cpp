/*
 * Finds out whether Qt will use X11 and, if so, asks the X server over xcb whether it can be
 * reached and how its outputs and CRTCs are set up. ProbeX11Display connects, looks up the root
 * window and hands the RandR answers to PrimaryScreenSize; DisplayProbe starts it in the
 * background. A missing RandR answer only costs the screen size: the display still counts as
 * reachable.
 */
#include "view/display_probe.h"

#include <X11/Xlib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "view/primary_screen.h"

namespace {

// xcb_connect returns an object even when it fails, and that one has to be released with
// xcb_disconnect as well.
struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// xcb hands out replies as malloc memory that the caller owns, so they are released with free, not
// delete.
struct ReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyOf = std::unique_ptr<Reply, ReplyFree>;

// Servers drive a handful of CRTCs; a list longer than this is not a real one and is not worth a
// request per entry.
constexpr int kMaxCrtcs = 64;

// Walks the list, as xcb has no access by index. The result is XCB_WINDOW_NONE when the number
// lies beyond the last screen.
xcb_window_t ScreenRoot(xcb_connection_t* connection, int screenNumber) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber) {
            return screens.data->root;
        }
    }
    return XCB_WINDOW_NONE;
}

// The CRTCs' pictures, asked for all at once: one round trip whatever their number. Each CRTC's
// answer names the outputs it shows its picture on, so no output needs a request of its own.
std::vector<RandrCrtc> AskCrtcs(xcb_connection_t* connection,
                                const xcb_randr_get_screen_resources_current_reply_t& resources) {
    const xcb_randr_crtc_t* ids = xcb_randr_get_screen_resources_current_crtcs(&resources);
    const int count =
        std::min(xcb_randr_get_screen_resources_current_crtcs_length(&resources), kMaxCrtcs);
    std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
    for (int index = 0; index < count; ++index) {
        cookies.push_back(
            xcb_randr_get_crtc_info(connection, ids[index], resources.config_timestamp));
    }
    std::vector<RandrCrtc> crtcs;
    // Replies are collected only after the last request is queued; waiting inside the first loop
    // would cost one round trip per CRTC.
    for (const xcb_randr_get_crtc_info_cookie_t& cookie : cookies) {
        ReplyOf<xcb_randr_get_crtc_info_reply_t> info(
            xcb_randr_get_crtc_info_reply(connection, cookie, nullptr));
        // A CRTC without a reply is skipped, so the result can be shorter than the server's list.
        if (!info) {
            continue;
        }
        const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(info.get());
        // The outputs are copied, because the pointer leads into the reply, which is freed at the
        // end of this pass.
        crtcs.push_back({info->width,
                         info->height,
                         {outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.get())}});
    }
    return crtcs;
}

std::optional<RandrScreens> AskRandr(xcb_connection_t* connection, xcb_window_t root) {
    // This reply belongs to xcb's own cache and must not be freed, hence the plain pointer.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr == nullptr || randr->present == 0) {
        return std::nullopt;
    }
    // Sent together and answered in order: one round trip for the three.
    const auto versionCookie = xcb_randr_query_version(connection, 1, 3);
    const auto primaryCookie = xcb_randr_get_output_primary(connection, root);
    const auto resourcesCookie = xcb_randr_get_screen_resources_current(connection, root);
    ReplyOf<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, versionCookie, nullptr));
    ReplyOf<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(connection, primaryCookie, nullptr));
    ReplyOf<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(connection, resourcesCookie, nullptr));
    // The version and the resources are required. A missing primary reply is tolerated and becomes
    // output 0, the same value the server gives when no primary output is set.
    if (!version || !resources) {
        return std::nullopt;
    }
    RandrScreens screens;
    screens.primaryOutput = primary ? primary->output : 0;
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    screens.outputs.assign(
        outputs, outputs + xcb_randr_get_screen_resources_current_outputs_length(resources.get()));
    screens.crtcs = AskCrtcs(connection, *resources);
    return screens;
}

}  // namespace

bool UsesX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Unset and empty both count as X11. The rfind from position 0 is a prefix test, so "xcb" and
    // "xcb:option" match while "offscreen" does not.
    return platform == nullptr || *platform == '\0' || std::string(platform).rfind("xcb", 0) == 0;
}

void PrepareXlibForThreads() {
    if (UsesX11()) {
        XInitThreads();
    }
}

DisplayFacts ProbeX11Display(const char* displayName) {
    int screenNumber = 0;
    Connection connection(xcb_connect(displayName, &screenNumber));
    // A failed connection shows here, not as a null pointer. The empty DisplayFacts returned then
    // has reachable false.
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    const xcb_window_t root = ScreenRoot(connection.get(), screenNumber);
    if (root == XCB_WINDOW_NONE) {
        // The server did answer, so the display is reachable; only the size stays unknown.
        return {true, std::nullopt};
    }
    const std::optional<RandrScreens> screens = AskRandr(connection.get(), root);
    return {true, screens ? PrimaryScreenSize(*screens) : std::nullopt};
}

namespace {

Vorn::BackgroundResult<DisplayFacts> StartProbe() {
    if (!UsesX11()) {
        return Vorn::BackgroundResult<DisplayFacts>(DisplayFacts{true, std::nullopt});
    }
    return Vorn::BackgroundResult<DisplayFacts>("DisplayProbe",
                                                [] { return ProbeX11Display(nullptr); });
}

}  // namespace

DisplayProbe::DisplayProbe() : facts_(StartProbe()) {}
