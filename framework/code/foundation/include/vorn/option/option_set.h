#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/option/option.h"

namespace Vorn {

// The options a program accepts, in the order they were added; lookups walk them in that order.
class OptionSet {
public:
    using const_iterator = std::vector<Option>::const_iterator;

    // Appends a copy. Throws DuplicateOptionException when an option of exactly the same full
    // name is already in the set (names differing only in case are distinct here).
    void AddOption(const Option& option);

    // Finds the option a word names: by short name when shortName is true, otherwise by full
    // name or an abbreviation of it. An exact full name wins over abbreviations met before it.
    // Throws AmbiguousOptionException when two options fit, UnknownOptionException when none.
    const Option& GetOption(const std::string& name, bool shortName = false) const;

    const_iterator begin() const noexcept { return options_.begin(); }
    const_iterator end() const noexcept { return options_.end(); }
    std::size_t size() const noexcept { return options_.size(); }
    bool empty() const noexcept { return options_.empty(); }

private:
    std::vector<Option> options_;
};

}  // namespace Vorn
