#pragma once

#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

// A CRTC as the X server's RandR extension reports it: the size of the picture it scans out
// (rotation already applied) and the outputs that show that picture.
struct RandrCrtc {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint32_t> outputs;
};

// What RandR tells of the screens, as much as the primary screen's size needs.
struct RandrScreens {
    // The output the user made primary; 0 when none is.
    std::uint32_t primaryOutput = 0;
    // Every output, in the server's order.
    std::vector<std::uint32_t> outputs;
    std::vector<RandrCrtc> crtcs;
};

// The primary screen's size: that of the primary output's CRTC, else that of the first output
// (in the server's order) whose CRTC shows a picture. Empty when no output shows one.
std::optional<QSize> PrimaryScreenSize(const RandrScreens& screens);
