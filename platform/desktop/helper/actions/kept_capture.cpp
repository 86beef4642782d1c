/*
 * Holds one PNG of the screen between requests: Capture fills it, CopyToClipboard and Save hand it
 * on, and Release drops it. An empty string means that nothing is kept, so the two that use the
 * picture fail until a Capture has succeeded.
 */
#include "kept_capture.h"

#include "new_file.h"
#include "screen_picture.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

Reply NothingKept() {
    return Failed("no picture of the screen is kept");
}

}  // namespace

Reply KeptCapture::Capture(UserHelpers::FieldReader& fields) {
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    std::string problem;
    std::string png = CaptureScreenPng(problem);
    if (png.empty()) {
        return Failed(problem);
    }
    // Replaced only after the capture succeeded: a failed one leaves the former picture in place.
    png_ = std::move(png);
    return Done(std::to_string(png_.size()));
}

Reply KeptCapture::CopyToClipboard(UserHelpers::FieldReader& fields) {
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    if (png_.empty()) {
        return NothingKept();
    }
    const std::string why = clipboard_.Offer(png_);
    return why.empty() ? Done() : Failed(why);
}

Reply KeptCapture::Save(UserHelpers::FieldReader& fields) {
    const auto path = fields.Text();
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    if (png_.empty()) {
        return NothingKept();
    }
    const std::string why = WriteNewFile(*path, png_);
    return why.empty() ? Done() : Failed(why);
}

Reply KeptCapture::Release(UserHelpers::FieldReader& fields) {
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    // Clearing alone would keep the string's memory reserved, so shrink_to_fit asks for it back.
    // Releasing when nothing is kept also succeeds.
    png_.clear();
    png_.shrink_to_fit();
    return Done();
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
