/*
 * Interprets a command line one word at a time, in Unix or Windows style, against an OptionSet.
 * State carried between words records the options seen, an option still waiting for its argument,
 * and whether "--" has ended option parsing. Process is called for the words in order, and
 * CheckRequired after the last one.
 */
#include "vorn/option/option_processor.h"

#include "vorn/foundation/exception.h"

namespace Vorn {

// Only a pointer is kept, so the option set must outlive the processor.
OptionProcessor::OptionProcessor(const OptionSet& options) : options_(&options) {}

// Returns false for a word that is not an option. True with an empty optionName means the word was
// consumed without a result yet: it was "--" or an option whose argument comes next.
bool OptionProcessor::Process(const std::string& word, std::string& optionName,
                              std::string& argument) {
    optionName.clear();
    argument.clear();
    if (ignoreRest_) {
        return false;
    }
    // Checked before the style rules, so after "--output" even "--" or "-x" is taken as the
    // argument.
    if (!deferredOption_.empty()) {
        return ProcessDeferredArgument(word, optionName, argument);
    }
    return unixStyle_ ? ProcessUnixWord(word, optionName, argument)
                      : ProcessWindowsWord(word, optionName, argument);
}

bool OptionProcessor::ProcessUnixWord(const std::string& word, std::string& optionName,
                                      std::string& argument) {
    // A lone "-" is an ordinary word. Ruling it out here also guarantees that word[1] below is a
    // real character.
    if (word.empty() || word[0] != '-' || word == "-") {
        return false;
    }
    if (word == "--") {
        ignoreRest_ = true;
        return true;
    }
    if (word[1] == '-') {
        return ProcessOptionText(word.substr(2), false, optionName, argument);
    }
    return ProcessOptionText(word.substr(1), true, optionName, argument);
}

bool OptionProcessor::ProcessWindowsWord(const std::string& word, std::string& optionName,
                                         std::string& argument) {
    if (word.empty() || word[0] != '/') {
        return false;
    }
    return ProcessOptionText(word.substr(1), false, optionName, argument);
}

// The whole word is the argument of the option given in the word before, whatever it looks like.
bool OptionProcessor::ProcessDeferredArgument(const std::string& word, std::string& optionName,
                                              std::string& argument) {
    const Option& option = options_->GetOption(deferredOption_, false);
    // Cleared only after the lookup that needs the name, and before Process, so an exception there
    // leaves no option pending.
    deferredOption_.clear();
    // The "=" added here is the first separator, so a word "a=b" arrives whole as the argument.
    option.Process(option.FullName() + "=" + word, argument);
    optionName = option.FullName();
    return true;
}

bool OptionProcessor::ProcessOptionText(const std::string& text, bool shortForm,
                                        std::string& optionName, std::string& argument) {
    if (text.empty()) {
        VORN_THROW(EmptyOptionException, 0);
    }
    const Option& option = options_->GetOption(text, shortForm);
    // Tracking by full name makes "-v", "--verb" and "--verbose" count as the same option.
    if (specifiedOptions_.count(option.FullName()) != 0 && !option.IsRepeatable()) {
        VORN_THROW(DuplicateOptionException, option.FullName());
    }
    specifiedOptions_.insert(option.FullName());

    // For short name "o", "ofile" carries its argument and "o" does not; a long option needs a
    // separator.
    const bool argumentAttached =
        shortForm ? text != option.ShortName() : text.find_first_of(":=") != std::string::npos;
    if (option.IsArgumentRequired() && !argumentAttached) {
        deferredOption_ = option.FullName();
        return true;
    }
    option.Process(text, argument);
    optionName = option.FullName();
    return true;
}

void OptionProcessor::CheckRequired() const {
    for (const Option& option : *options_) {
        if (option.IsRequired() && specifiedOptions_.count(option.FullName()) == 0) {
            VORN_THROW(MissingOptionException, option.FullName());
        }
    }
    // An option is still waiting although the words have ended. Processing its bare name raises
    // the missing-argument exception.
    if (!deferredOption_.empty()) {
        std::string argument;
        const Option& option = options_->GetOption(deferredOption_, false);
        option.Process(option.FullName(), argument);
    }
}

}  // namespace Vorn
