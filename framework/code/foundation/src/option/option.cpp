/*
 * Models one command-line option and interprets words against it. The setters return the option
 * itself so that calls can be chained. The Matches methods tell whether a word could name the
 * option, and Process then enforces the argument rules and extracts the argument. Words are
 * expected without their leading dashes or slash, which OptionProcessor strips.
 */
#include "vorn/option/option.h"

#include <cctype>
#include <cstddef>
#include <utility>

#include "vorn/foundation/exception.h"

namespace Vorn {

namespace {

constexpr const char* kSeparators = ":=";
constexpr const char* kRequiresArgument = " requires arg";

// Everything before the first ":" or "=".
std::string NamePart(const std::string& word) {
    // Without a separator the search gives npos and substr returns the whole word; "out:a=b" gives
    // "out".
    return word.substr(0, word.find_first_of(kSeparators));
}

bool HasSeparator(const std::string& word) {
    return word.find_first_of(kSeparators) != std::string::npos;
}

// Everything after the first ":" or "="; empty without a separator.
std::string ArgumentPart(const std::string& word) {
    const std::size_t separator = word.find_first_of(kSeparators);
    return separator == std::string::npos ? std::string() : word.substr(separator + 1);
}

// Whether text equals the first text.size() characters of name, compared through the C
// library's lower-case mapping.
bool IsPrefixIgnoringCase(const std::string& text, const std::string& name) {
    // This check also keeps name[i] in range below. An empty text is a prefix of every name.
    if (text.size() > name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the cast.
        const int a = std::tolower(static_cast<unsigned char>(text[i]));
        const int b = std::tolower(static_cast<unsigned char>(name[i]));
        if (a != b) {
            return false;
        }
    }
    return true;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Option::Option(const std::string& fullName, const std::string& shortName,
               const std::string& description, bool required, bool takesArgument,
               bool argumentRequired)
    : shortName_(shortName),
      fullName_(fullName),
      description_(description),
      required_(required),
      takesArgument_(takesArgument),
      argumentRequired_(argumentRequired) {}

Option::Option(const std::string& fullName, const std::string& shortName,
               const std::string& description, bool required)
    : Option(fullName, shortName, description, required, false, false) {}

Option::Option(const std::string& fullName, const std::string& shortName)
    : Option(fullName, shortName, std::string(), false, false, false) {}

// Exchanges member by member, so a new field has to be added here or it stays behind with the old
// object.
void Option::Swap(Option& other) noexcept {
    using std::swap;
    swap(shortName_, other.shortName_);
    swap(fullName_, other.fullName_);
    swap(description_, other.description_);
    swap(required_, other.required_);
    swap(repeatable_, other.repeatable_);
    swap(takesArgument_, other.takesArgument_);
    swap(argumentRequired_, other.argumentRequired_);
    swap(callback_, other.callback_);
}

Option& Option::Required(bool required) {
    required_ = required;
    return *this;
}

Option& Option::Repeatable(bool repeatable) {
    repeatable_ = repeatable;
    return *this;
}

// Process looks at argumentRequired only when takesArgument is set.
Option& Option::Argument(bool takesArgument, bool argumentRequired) {
    takesArgument_ = takesArgument;
    argumentRequired_ = argumentRequired;
    return *this;
}

Option& Option::Callback(const OptionCallback& callback) {
    callback_ = callback;
    return *this;
}

// Equal length plus a prefix match amounts to equality ignoring case, so "VERBOSE=1" matches
// "verbose".
bool Option::MatchesFull(const std::string& word) const {
    const std::string name = NamePart(word);
    return name.size() == fullName_.size() && IsPrefixIgnoringCase(name, fullName_);
}

// Accepts abbreviations: "verb=1" matches "verbose". A word such as "=x" has an empty name part
// and matches any option.
bool Option::MatchesPartial(const std::string& word) const {
    return !word.empty() && IsPrefixIgnoringCase(NamePart(word), fullName_);
}

// Unlike full names, short names are case-sensitive. Only the start has to match, because an
// argument may follow directly, as in "ofile" for "o".
bool Option::MatchesShort(const std::string& word) const {
    return !word.empty() && !shortName_.empty() && StartsWith(word, shortName_);
}

// With full name "output" and short name "o", "out=file" takes the full form and "ofile" the short
// one, both yielding "file". A bare "o" is also a prefix of "output" and so takes the full form.
void Option::Process(const std::string& word, std::string& argument) const {
    // The full-name reading is tried first, even for an empty name part ("=value").
    if (IsPrefixIgnoringCase(NamePart(word), fullName_)) {
        ProcessFullForm(word, argument);
    } else {
        ProcessShortForm(word, argument);
    }
}

void Option::ProcessFullForm(const std::string& word, std::string& argument) const {
    if (!takesArgument_) {
        if (HasSeparator(word)) {
            VORN_THROW(UnexpectedArgumentException, word);
        }
        argument.clear();
        return;
    }
    // Only the separator is demanded: "output=" meets the requirement with an empty argument. An
    // optional argument that is left out also comes back empty.
    if (!HasSeparator(word) && argumentRequired_) {
        VORN_THROW(MissingArgumentException, fullName_ + kRequiresArgument);
    }
    argument = ArgumentPart(word);
}

void Option::ProcessShortForm(const std::string& word, std::string& argument) const {
    // Process does not check beforehand that the word belongs to this option, so a word matching
    // neither form is rejected here.
    if (shortName_.empty() || !StartsWith(word, shortName_)) {
        VORN_THROW(UnknownOptionException, word);
    }
    // Bare means nothing follows the short name. In the short form any further character counts as
    // an argument, with or without a separator.
    const bool bare = word.size() == shortName_.size();
    if (!takesArgument_) {
        if (!bare) {
            VORN_THROW(UnexpectedArgumentException, word);
        }
        argument.clear();
        return;
    }
    if (bare && argumentRequired_) {
        VORN_THROW(MissingArgumentException, shortName_ + kRequiresArgument);
    }
    // A ":" or "=" right after the short name belongs to the argument.
    argument = word.substr(shortName_.size());
}

}  // namespace Vorn
