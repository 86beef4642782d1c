// The skills that take their argument from the recognised text after the spoken command word:
// web search ("搜索 ...") and typing ("输入 ...").
#include <cstring>

#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/replies.h"
#include "libs/voice/skill/skills.h"
#include "skill/skill_outcome.h"
#include "vorn/string/text_conversion.h"

namespace libs {
namespace voice {
namespace skill {
namespace {

// The search command word; the keyword follows it. Only its length counts: what the speech
// service recognised as a search is not checked again.
constexpr const char* kSearchWord = "搜索";
// The typing command word is two UTF-16 code units long ("输入"); only its length counts.
constexpr std::size_t kTypingWordUnits = 2;

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text after the search word, moved on to the next character boundary should the word's
// length end inside a character. Nothing for text that is not UTF-8 or holds no keyword.
std::optional<std::string> SearchKeyword(const std::string& text) {
    std::u16string checked;
    if (!Vorn::Utf8ToUtf16(text, checked)) {
        return std::nullopt;
    }
    std::size_t cut = std::strlen(kSearchWord);
    while (cut < text.size() && IsContinuationByte(text[cut])) {
        ++cut;
    }
    if (cut >= text.size()) {
        return std::nullopt;
    }
    return text.substr(cut);
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool IsLineBreakOrTab(char16_t unit) {
    return (unit >= u'\t' && unit <= u'\r') || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

bool IsControl(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit < 0xA0);
}

// The dictated text from `first` on as it is typed: printable characters only, since a spoken
// sentence must never press Return or Tab in whatever has the focus. Line breaks and tabs part
// words, so a run of them between two words becomes one space (none beside a space, none at
// either end); other control characters are dropped.
std::u16string PrintableText(const std::u16string& units, std::size_t first) {
    std::u16string printable;
    bool parted = false;
    for (std::size_t i = first; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (IsLineBreakOrTab(unit)) {
            parted = !printable.empty();
            continue;
        }
        if (IsControl(unit)) {
            continue;
        }
        if (parted && printable.back() != u' ' && unit != u' ') {
            printable.push_back(u' ');
        }
        parted = false;
        printable.push_back(unit);
    }
    return printable;
}

common::utils::KeyInput UnicodeKeyDown(char16_t unit) {
    return {0, static_cast<std::uint16_t>(unit), common::utils::kKeyEventUnicode};
}

// Types the code units, one input call per character: a surrogate pair goes in one call so that
// it stays one character; a surrogate without its partner is left out.
void TypeUnits(DesktopActions& desktop, const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            desktop.SendKeyInputs({UnicodeKeyDown(unit), UnicodeKeyDown(units[i + 1])});
            ++i;
        } else if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
            desktop.SendKeyInputs({UnicodeKeyDown(unit)});
        }
    }
}

}  // namespace

SkillResult SkillSearch::Run(const IntentRecord& /*intent*/, const std::string& text) {
    const std::optional<std::string> keyword = SearchKeyword(text);
    if (!keyword || keyword->size() > kMaxKeywordBytes) {
        return Failed("启动浏览器失败");
    }
    return Outcome(Desktop().WebSearch(*keyword), "启动浏览器失败");
}

SkillResult SkillTextInput::Run(const IntentRecord& /*intent*/, const std::string& text) {
    std::u16string units;
    if (!Vorn::Utf8ToUtf16(text, units) || units.size() <= kTypingWordUnits) {
        // Nothing to type: the utterance was the command word alone, or not text at all.
        return {RandomUnknownReply(), {}};
    }
    const std::u16string printable = PrintableText(units, kTypingWordUnits);
    if (printable.empty()) {
        return {RandomUnknownReply(), {}};
    }
    // Whether the text arrived is not reported back by the desktop; the answer is always yes.
    TypeUnits(Desktop(), printable);
    return Agreed();
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
