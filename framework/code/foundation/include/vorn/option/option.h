#pragma once

#include <functional>
#include <string>

namespace Vorn {

// Called by the application with an option's full name and its argument.
using OptionCallback = std::function<void(const std::string& name, const std::string& value)>;

// One command-line option: its names, whether it is required or repeatable, whether it takes an
// argument, and the callback the application calls when the option is given. A value record:
// copies carry the callback.
//
// In an option word the name part is everything before the first ":" or "=", the argument is
// everything after it. Full names compare ignoring case, short names compare exactly.
class Option {
public:
    Option(const std::string& fullName, const std::string& shortName,
           const std::string& description, bool required, bool takesArgument,
           bool argumentRequired);
    // An option without argument.
    Option(const std::string& fullName, const std::string& shortName,
           const std::string& description, bool required = false);
    // No description, no callback, every flag false.
    Option(const std::string& fullName, const std::string& shortName);

    // Exchanges everything the two options hold: names, descriptions, flags and callbacks.
    void Swap(Option& other) noexcept;

    Option& Required(bool required);
    Option& Repeatable(bool repeatable);
    Option& Argument(bool takesArgument, bool argumentRequired);
    Option& Callback(const OptionCallback& callback);

    const std::string& FullName() const noexcept { return fullName_; }
    const std::string& ShortName() const noexcept { return shortName_; }
    const std::string& Description() const noexcept { return description_; }
    bool IsRequired() const noexcept { return required_; }
    bool IsRepeatable() const noexcept { return repeatable_; }
    bool TakesArgument() const noexcept { return takesArgument_; }
    bool IsArgumentRequired() const noexcept { return argumentRequired_; }
    // A copy of the callback; empty when none was set.
    OptionCallback Callback() const { return callback_; }

    // The name part of the word is the whole full name (ignoring case).
    bool MatchesFull(const std::string& word) const;
    // The word is not empty and its name part is a prefix of the full name (ignoring case).
    bool MatchesPartial(const std::string& word) const;
    // The word and the short name are not empty and the word begins with the short name.
    bool MatchesShort(const std::string& word) const;

    // Checks one option word (without its leading "-", "--" or "/") against this option and
    // extracts its argument. Throws UnknownOptionException when the word fits neither name,
    // UnexpectedArgumentException or MissingArgumentException when the argument does not fit.
    void Process(const std::string& word, std::string& argument) const;

private:
    void ProcessFullForm(const std::string& word, std::string& argument) const;
    void ProcessShortForm(const std::string& word, std::string& argument) const;

    std::string shortName_;
    std::string fullName_;
    std::string description_;
    bool required_ = false;
    bool repeatable_ = false;
    bool takesArgument_ = false;
    bool argumentRequired_ = false;
    OptionCallback callback_;
};

}  // namespace Vorn
