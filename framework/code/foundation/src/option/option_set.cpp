/*
 * Holds the known options and finds the one that a word refers to, by full name, abbreviation or
 * short name. Full names are unique within the set. GetOption returns a reference into the set,
 * not a copy.
 */
#include "vorn/option/option_set.h"

#include "vorn/foundation/exception.h"

namespace Vorn {

void OptionSet::AddOption(const Option& option) {
    for (const Option& existing : options_) {
        if (existing.FullName() == option.FullName()) {
            VORN_THROW(DuplicateOptionException, option.FullName());
        }
    }
    options_.push_back(option);
}

const Option& OptionSet::GetOption(const std::string& name, bool shortName) const {
    const Option* found = nullptr;
    for (const Option& option : options_) {
        // Short names match as prefixes of the word: "ofile" fits both "o" and "of", and is
        // ambiguous if both exist.
        const bool candidate = shortName ? option.MatchesShort(name) : option.MatchesPartial(name);
        if (!candidate) {
            continue;
        }
        // An exact full name settles the lookup, whatever abbreviation matched before it.
        if (!shortName && option.MatchesFull(name)) {
            return option;
        }
        if (found != nullptr) {
            VORN_THROW(AmbiguousOptionException, name);
        }
        found = &option;
    }
    if (found == nullptr) {
        VORN_THROW(UnknownOptionException, name);
    }
    return *found;
}

}  // namespace Vorn
