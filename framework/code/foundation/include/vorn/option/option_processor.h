#pragma once

#include <set>
#include <string>

#include "vorn/option/option_set.h"

namespace Vorn {

// Reads command-line words one by one against an option set, for one pass over the arguments.
//
// Unix style: "-" and a short name, "--" and a full name (argument after "=" or ":"), a bare "--"
// ends the options. Windows style: "/" and a full name (argument after ":" or "="). An option that
// requires an argument and has none attached takes the next word, whatever it looks like.
class OptionProcessor {
public:
    // The set is not owned and must outlive the processor. Starts in the Unix style.
    explicit OptionProcessor(const OptionSet& options);

    void SetUnixStyle(bool unixStyle) noexcept { unixStyle_ = unixStyle; }
    bool IsUnixStyle() const noexcept { return unixStyle_; }

    // Returns true when the word was consumed as an option or an option's argument. The name is
    // set (to the full name) only when an option is complete and is to be handled; it stays empty
    // while an option waits for its argument in the next word, and for the word "--".
    bool Process(const std::string& word, std::string& optionName, std::string& argument);

    // Called once after the last word: throws MissingOptionException for a required option never
    // given, then MissingArgumentException when the last option still waits for its argument.
    void CheckRequired() const;

private:
    bool ProcessUnixWord(const std::string& word, std::string& optionName, std::string& argument);
    bool ProcessWindowsWord(const std::string& word, std::string& optionName,
                            std::string& argument);
    bool ProcessDeferredArgument(const std::string& word, std::string& optionName,
                                 std::string& argument);
    bool ProcessOptionText(const std::string& text, bool shortForm, std::string& optionName,
                           std::string& argument);

    const OptionSet* options_;
    bool unixStyle_ = true;
    bool ignoreRest_ = false;
    std::set<std::string> specifiedOptions_;
    std::string deferredOption_;
};

}  // namespace Vorn
