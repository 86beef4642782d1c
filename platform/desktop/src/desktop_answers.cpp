/*
 * Parses the text of a helper's answer into numbers, flags, strings and windows. Each parser is
 * all or nothing: one field that is malformed or out of bounds discards the whole answer, so that
 * callers never work with a partial list. Limits are tested before a value is narrowed or stored.
 */
#include "desktop_answers.h"

#include <climits>

#include "vorn/desktop/desktop_protocol.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {
namespace Desktop {

namespace {

// The range is tested on the wide value, since a cast to int first would turn a number that is too
// large into a plausible coordinate.
std::optional<int> Coordinate(UserHelpers::FieldReader& fields) {
    const auto value = fields.Signed();
    if (!value || *value < INT_MIN || *value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// One window of the list; nothing when its fields are not those of a window.
std::optional<WindowInfo> ReadWindow(UserHelpers::FieldReader& fields) {
    // The fields carry no labels, so the order of these reads is the format: id, pid, class,
    // title, visible, then x, y, width and height.
    const auto id = fields.Unsigned();
    const auto pid = fields.Unsigned();
    const auto className = fields.Text();
    const auto title = fields.Text();
    const auto visible = fields.Unsigned();
    const auto x = Coordinate(fields);
    const auto y = Coordinate(fields);
    const auto width = Coordinate(fields);
    const auto height = Coordinate(fields);
    // Failed() has to come first: id, pid, className, title and visible are dereferenced after it
    // with no check of their own, and the short circuit keeps an empty one from being read.
    if (fields.Failed() || !x || !y || !width || !height || *id == 0 || *id > kLargestWindowId ||
        *pid > UINT32_MAX || className->size() > kLongestName || title->size() > kLongestName ||
        *visible > 1) {
        return std::nullopt;
    }
    return WindowInfo{static_cast<unsigned long>(*id),
                      static_cast<uint32_t>(*pid),
                      *className,
                      *title,
                      *visible == 1,
                      *x,
                      *y,
                      *width,
                      *height};
}

}  // namespace

std::optional<std::uint64_t> AnswerNumber(const std::string& value, std::uint64_t largest) {
    const auto number = UserHelpers::ParseDecimal(value);
    if (!number || *number > largest) {
        return std::nullopt;
    }
    return number;
}

std::optional<bool> AnswerYesOrNo(const std::string& value) {
    // The match is exact, so "01" or "true" gives nothing rather than a guess.
    if (value == "1" || value == "0") {
        return value == "1";
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> AnswerTexts(const std::string& value, std::size_t most,
                                                    std::size_t longest) {
    std::vector<std::string> texts;
    UserHelpers::FieldReader reader(value);
    while (!reader.AtEnd()) {
        const auto text = reader.Text();
        // The count is compared before the text is added: with `most` 2, two texts pass and a
        // third discards the answer.
        if (!text || text->size() > longest || texts.size() == most) {
            return std::nullopt;
        }
        texts.push_back(*text);
    }
    if (reader.Failed()) {
        return std::nullopt;
    }
    return texts;
}

std::optional<std::vector<WindowInfo>> AnswerWindows(const std::string& value) {
    std::vector<WindowInfo> windows;
    UserHelpers::FieldReader fields(value);
    while (!fields.AtEnd()) {
        auto window = ReadWindow(fields);
        // A list of exactly kMostWindows is accepted; one window more makes the answer nothing,
        // not a shortened list.
        if (!window || windows.size() == kMostWindows) {
            return std::nullopt;
        }
        windows.push_back(std::move(*window));
    }
    return windows;
}

std::optional<std::vector<unsigned long>> AnswerWindowIds(const std::string& value) {
    std::vector<unsigned long> windows;
    UserHelpers::FieldReader fields(value);
    while (!fields.AtEnd()) {
        const auto window = fields.Unsigned();
        // Zero is refused like an id above the limit, and a single such id rejects the list.
        if (!window || *window == 0 || *window > kLargestWindowId ||
            windows.size() == kMostWindows) {
            return std::nullopt;
        }
        windows.push_back(static_cast<unsigned long>(*window));
    }
    return windows;
}

}  // namespace Desktop
}  // namespace Vorn
