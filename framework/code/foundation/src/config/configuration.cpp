/*
 * Turns the raw text store behind GetRaw, SetRaw and the other raw operations into typed access. A
 * read takes the raw text, expands the references in it and only then converts it; a write formats
 * the value to text and hands it to SetRaw, SetRawList or AddRaw. The single-value getters come in
 * two forms: the plain one throws on failure, and the one with a default calls the plain one and
 * swallows what it throws. List getters report a missing key as an empty list. No values are kept
 * here, so a subclass decides where they live by implementing the raw operations.
 */
#include "vorn/config/configuration.h"

#include <utility>

#include "config/reference_expansion.h"
#include "config/value_text.h"
#include "vorn/foundation/exception.h"

namespace Vorn {

namespace {

// Every expansion begun in this file passes this same level, whether the text comes from the store
// or straight from the caller of Expand.
constexpr int kTopLevel = 1;

// Turns the false that GetRaw returns for a missing key into an exception that carries the key, so
// the callers need not check for it.
std::string ReadRaw(const Configuration& config, const std::string& key) {
    std::string raw;
    if (!config.GetRaw(key, raw)) {
        VORN_THROW(NotFoundException, key);
    }
    return raw;
}

// Reads, expands and converts one value.
template <typename Convert>
auto ReadExpanded(const Configuration& config, const std::string& key, Convert convert) {
    // Expansion has to come before conversion: a number may be written as a reference, and the
    // converter must see the text the reference stands for. An exception from any of the three
    // steps passes through to the caller.
    return convert(ExpandReferences(config, ReadRaw(config, key), kTopLevel));
}

// The default forms: any failure at all gives the default.
template <typename Read, typename Value>
Value ReadOr(Read read, const Value& defaultValue) {
    // A missing key, a failed expansion and a text that does not convert all end here, so the
    // caller cannot tell a mistyped value from an absent one. Use the form without a default where
    // that difference matters.
    try {
        return read();
    } catch (...) {
        return defaultValue;
    }
}

// Unlike ReadRaw, a missing key is no error here and gives an empty list. One element that fails
// to expand or convert still throws, and the elements already converted are lost with it.
template <typename Convert>
auto ReadExpandedList(const Configuration& config, const std::string& key, Convert convert) {
    // The element type follows from what the converter returns, so each list getter must pass a
    // converter whose result type is exactly its own element type.
    std::vector<decltype(convert(std::string()))> result;
    std::vector<std::string> raws;
    if (!config.GetRawList(key, raws)) {
        return result;
    }
    result.reserve(raws.size());
    // The reference is not const so that each text can be moved into the expansion; raws is local
    // and not read again.
    for (std::string& raw : raws) {
        result.push_back(convert(ExpandReferences(config, std::move(raw), kTopLevel)));
    }
    return result;
}

// Formats the elements in order, one text for each, so an empty list is handed on as an empty
// list.
template <typename Value, typename Format>
std::vector<std::string> FormatAll(const std::vector<Value>& values, Format format) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    // With std::vector<bool> the iterator yields a temporary bool, not a reference to an element;
    // const auto& binds to that as well, where auto& would not compile.
    for (const auto& value : values) {
        texts.push_back(format(value));
    }
    return texts;
}

// Lets GetStringList share ReadExpandedList: the elements are expanded but not converted.
std::string Same(std::string text) {
    return text;
}
// Spelling used by SetBool alone; SetBoolList and AddBool write "1" and "0". ParseBool has to
// accept both spellings for stored flags to read back.
std::string YesNo(bool value) {
    return value ? "yes" : "no";
}
std::string OneZero(bool value) {
    return value ? "1" : "0";
}
template <typename Integer>
std::string Decimal(Integer value) {
    return std::to_string(value);
}

}  // namespace

Configuration::~Configuration() = default;

// Asks for the list form and drops the values, so the answer follows GetRawList and not GetRaw,
// and a value that would not expand or convert still counts as present.
bool Configuration::Has(const std::string& key) const {
    std::vector<std::string> scratch;
    return GetRawList(key, scratch);
}

// Single-value getters.

int Configuration::GetInt(const std::string& key) const {
    return ReadExpanded(*this, key, ConfigText::ParseInt);
}
int Configuration::GetInt(const std::string& key, const int& defaultValue) const {
    // The lambda has one argument fewer and so picks the throwing overload; the other default
    // forms work the same way.
    return ReadOr([&] { return GetInt(key); }, defaultValue);
}
unsigned int Configuration::GetUInt(const std::string& key) const {
    return ReadExpanded(*this, key, ConfigText::ParseUInt);
}
unsigned int Configuration::GetUInt(const std::string& key,
                                    const unsigned int& defaultValue) const {
    return ReadOr([&] { return GetUInt(key); }, defaultValue);
}
std::int64_t Configuration::GetInt64(const std::string& key) const {
    return ReadExpanded(*this, key, ConfigText::ParseInt64);
}
std::int64_t Configuration::GetInt64(const std::string& key,
                                     const std::int64_t& defaultValue) const {
    return ReadOr([&] { return GetInt64(key); }, defaultValue);
}
std::uint64_t Configuration::GetUInt64(const std::string& key) const {
    return ReadExpanded(*this, key, ConfigText::ParseUInt64);
}
std::uint64_t Configuration::GetUInt64(const std::string& key,
                                       const std::uint64_t& defaultValue) const {
    return ReadOr([&] { return GetUInt64(key); }, defaultValue);
}
double Configuration::GetDouble(const std::string& key) const {
    return ReadExpanded(*this, key, ConfigText::ParseDouble);
}
double Configuration::GetDouble(const std::string& key, const double& defaultValue) const {
    return ReadOr([&] { return GetDouble(key); }, defaultValue);
}
bool Configuration::GetBool(const std::string& key) const {
    return ReadExpanded(*this, key, ConfigText::ParseBool);
}
bool Configuration::GetBool(const std::string& key, const bool& defaultValue) const {
    return ReadOr([&] { return GetBool(key); }, defaultValue);
}
// The text comes back with its references expanded; GetRawString returns it as stored, which is
// the form to use when a value is to be copied or edited without losing its references.
std::string Configuration::GetString(const std::string& key) const {
    return ExpandReferences(*this, ReadRaw(*this, key), kTopLevel);
}
std::string Configuration::GetString(const std::string& key,
                                     const std::string& defaultValue) const {
    return ReadOr([&] { return GetString(key); }, defaultValue);
}
std::string Configuration::GetRawString(const std::string& key) const {
    return ReadRaw(*this, key);
}
std::string Configuration::GetRawString(const std::string& key,
                                        const std::string& defaultValue) const {
    return ReadOr([&] { return GetRawString(key); }, defaultValue);
}

// List getters.

std::vector<int> Configuration::GetIntList(const std::string& key) const {
    return ReadExpandedList(*this, key, ConfigText::ParseInt);
}
std::vector<unsigned int> Configuration::GetUIntList(const std::string& key) const {
    return ReadExpandedList(*this, key, ConfigText::ParseUInt);
}
std::vector<std::int64_t> Configuration::GetInt64List(const std::string& key) const {
    return ReadExpandedList(*this, key, ConfigText::ParseInt64);
}
std::vector<std::uint64_t> Configuration::GetUInt64List(const std::string& key) const {
    return ReadExpandedList(*this, key, ConfigText::ParseUInt64);
}
std::vector<double> Configuration::GetDoubleList(const std::string& key) const {
    return ReadExpandedList(*this, key, ConfigText::ParseDouble);
}
std::vector<bool> Configuration::GetBoolList(const std::string& key) const {
    return ReadExpandedList(*this, key, ConfigText::ParseBool);
}
std::vector<std::string> Configuration::GetStringList(const std::string& key) const {
    return ReadExpandedList(*this, key, Same);
}

// Setters.

void Configuration::SetInt(const std::string& key, const int& value) {
    SetRaw(key, Decimal(value));
}
void Configuration::SetUInt(const std::string& key, const unsigned int& value) {
    SetRaw(key, Decimal(value));
}
void Configuration::SetInt64(const std::string& key, const std::int64_t& value) {
    SetRaw(key, Decimal(value));
}
void Configuration::SetUInt64(const std::string& key, const std::uint64_t& value) {
    SetRaw(key, Decimal(value));
}
void Configuration::SetDouble(const std::string& key, const double& value) {
    SetRaw(key, ConfigText::FormatDouble(value));
}
void Configuration::SetBool(const std::string& key, const bool& value) {
    SetRaw(key, YesNo(value));
}
// Stored without any escaping, so a text that contains a reference is expanded when GetString
// reads it.
void Configuration::SetString(const std::string& key, const std::string& value) {
    SetRaw(key, value);
}

// List setters.

void Configuration::SetIntList(const std::string& key, const std::vector<int>& values) {
    // The template argument is spelled out because FormatAll cannot deduce its Format parameter
    // from the bare name of a function template.
    SetRawList(key, FormatAll(values, Decimal<int>));
}
void Configuration::SetUIntList(const std::string& key, const std::vector<unsigned int>& values) {
    SetRawList(key, FormatAll(values, Decimal<unsigned int>));
}
void Configuration::SetInt64List(const std::string& key, const std::vector<std::int64_t>& values) {
    SetRawList(key, FormatAll(values, Decimal<std::int64_t>));
}
void Configuration::SetUInt64List(const std::string& key,
                                  const std::vector<std::uint64_t>& values) {
    SetRawList(key, FormatAll(values, Decimal<std::uint64_t>));
}
void Configuration::SetDoubleList(const std::string& key, const std::vector<double>& values) {
    SetRawList(key, FormatAll(values, ConfigText::FormatDouble));
}
void Configuration::SetBoolList(const std::string& key, const std::vector<bool>& values) {
    SetRawList(key, FormatAll(values, OneZero));
}
void Configuration::SetStringList(const std::string& key, const std::vector<std::string>& values) {
    SetRawList(key, values);
}

// Adders.

void Configuration::AddInt(const std::string& key, const int& value) {
    AddRaw(key, Decimal(value));
}
void Configuration::AddUInt(const std::string& key, const unsigned int& value) {
    AddRaw(key, Decimal(value));
}
void Configuration::AddInt64(const std::string& key, const std::int64_t& value) {
    AddRaw(key, Decimal(value));
}
void Configuration::AddUInt64(const std::string& key, const std::uint64_t& value) {
    AddRaw(key, Decimal(value));
}
void Configuration::AddDouble(const std::string& key, const double& value) {
    AddRaw(key, ConfigText::FormatDouble(value));
}
void Configuration::AddBool(const std::string& key, const bool& value) {
    AddRaw(key, OneZero(value));
}
void Configuration::AddString(const std::string& key, const std::string& value) {
    AddRaw(key, value);
}

// Enumeration, removal, expansion.

void Configuration::Keys(const std::string& key, std::vector<std::string>& names) const {
    // Cleared first so that names from an earlier call never mix with the new ones. For the same
    // reason key must not refer to an element of names: it would be destroyed before it is used.
    names.clear();
    EnumerateRaw(key, names);
}
void Configuration::Keys(std::vector<std::string>& names) const {
    // An empty key stands for the top level. In a ConfigurationView it maps to the prefix, so the
    // names listed are those below the view's own root.
    Keys(std::string(), names);
}

void Configuration::Remove(const std::string& key) {
    RemoveRaw(key);
}

// The text need not be stored anywhere; only the references in it are looked up in this
// configuration.
std::string Configuration::Expand(const std::string& text) const {
    return ExpandReferences(*this, text, kTopLevel);
}

// Watches: only classes that can notify override these.

int Configuration::AddWatch(const std::string& key, WatchCallback callback) {
    VORN_THROW(NotImplementedException, 0);
}
void Configuration::RemoveWatch(int id) {
    VORN_THROW(NotImplementedException, 0);
}
// Throws even though the base class has nothing to clear, so it cannot be called as a blanket
// clean-up on a configuration of unknown kind.
void Configuration::ClearWatches() {
    VORN_THROW(NotImplementedException, 0);
}
void Configuration::RemoveWatches(const std::string& key) {
    VORN_THROW(NotImplementedException, 0);
}

}  // namespace Vorn
