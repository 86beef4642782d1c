/*
 * Turns JSON text into dotted keys with lists of string values, and such keys back into JSON.
 * Reading empties the store, parses the whole text into one tree and walks it recursively, storing
 * values as it goes, so a failure in the walk leaves the earlier keys in place. Writing goes the
 * other way: a fresh tree is built from the snapshot of keys and printed in one go. Types do not
 * survive the trip, since numbers, booleans and null are held as text.
 */
#include "vorn/extras/config/json_file_configuration.h"

#include <json/json.h>

#include <exception>
#include <istream>
#include <iterator>
#include <ostream>
#include <vector>

#include "vorn/foundation/exception.h"

namespace Vorn {
inline namespace JsonCpp {
namespace {

// The reader and writer of the file format; jsoncpp marks them as old, not as going away.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Json::Value ParseDocument(const std::string& text) {
    Json::Reader reader;
    Json::Value root;
    bool parsed = false;
    try {
        parsed = reader.parse(text, root, true);
    } catch (const std::exception& error) {  // a document nested too deeply for the reader
        VORN_THROW(SyntaxException, std::string("json can't parse:") + error.what());
    }
    if (!parsed) {
        VORN_THROW(SyntaxException, "json can't parse:" + reader.getFormattedErrorMessages());
    }
    return root;
}

void PrintDocument(std::ostream& out, const Json::Value& document) {
    Json::StyledStreamWriter writer("\t");
    writer.write(out, document);
}
#pragma GCC diagnostic pop

// Relies on the map being sorted: for "window" the first key not below "window." is a sub-key such
// as "window.size", or there is none. Looking at the key's direct neighbour would not do, because
// "window-x" sorts between "window" and "window.size".
bool HasSubKeys(const MemoryConfiguration::ValueMap& values, const std::string& key) {
    const std::string below = key + ".";
    const auto next = values.lower_bound(below);
    return next != values.end() && next->first.compare(0, below.size(), below) == 0;
}

}  // namespace

JsonFileConfiguration::JsonFileConfiguration() = default;

JsonFileConfiguration::JsonFileConfiguration(std::istream& in) {
    try {
        Load(in);
    } catch (const std::exception&) {
        // What was stored before the failure stays.
    }
}

JsonFileConfiguration::JsonFileConfiguration(const std::string& path, bool createIfMissing) {
    LoadKeepingError(path, createIfMissing);
}

JsonFileConfiguration::~JsonFileConfiguration() = default;

void JsonFileConfiguration::ReadStream(std::istream& in) {
    // Cleared before parsing, so text that is not JSON leaves no old keys behind.
    MemoryConfiguration::Clear();
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LoadValue(ParseDocument(text), std::string());
}

// The reader refuses documents nested more than a thousand levels deep, which bounds the
// recursion here.
void JsonFileConfiguration::LoadValue(const Json::Value& value, const std::string& prefix) {
    const std::string base = prefix.empty() ? std::string() : prefix + ".";
    // A null root has no member names and stores nothing; any other root that is not an object
    // makes this call throw.
    for (const std::string& name : value.getMemberNames()) {
        const Json::Value& member = value[name];
        const std::string key = base + name;
        switch (member.type()) {
            case Json::objectValue:
                LoadValue(member, key);
                break;
            case Json::arrayValue: {
                std::vector<std::string> list;
                for (const Json::Value& element : member) {
                    // Throws for a nested array or object. The list is stored only after the loop,
                    // so a bad element never leaves half a list under the key.
                    list.push_back(element.asString());
                }
                if (!list.empty()) {
                    MemoryConfiguration::SetRawList(key, list);
                }
                break;
            }
            case Json::intValue:
            case Json::uintValue:
            case Json::realValue:
            case Json::stringValue:
            case Json::booleanValue:
                MemoryConfiguration::SetRaw(key, member.asString());
                break;
            default:
                MemoryConfiguration::SetRaw(key, std::string());
                break;
        }
    }
}

void JsonFileConfiguration::WriteStream(std::ostream& out) {
    Json::Value document(Json::objectValue);
    BuildTree(document, Snapshot());
    PrintDocument(out, document);
}

// Built from the list of keys rather than by walking views of sub-keys, so that keys with empty
// parts ("a..b") cannot send the writer round in circles.
void JsonFileConfiguration::BuildTree(Json::Value& object,
                                      const MemoryConfiguration::ValueMap& values) {
    for (const auto& [key, list] : values) {
        // A key with sub-keys must be skipped: its node has to be an object, and indexing into a
        // string by name would throw when "a.b" is placed below a text "a".
        if (list.empty() || HasSubKeys(values, key)) {
            continue;
        }
        Json::Value* node = &object;
        std::size_t begin = 0;
        // Each part before the last dot steps one object down, which indexing creates when it is
        // missing. For "window.size" the dot is at 6, node moves to "window", begin becomes 7 and
        // "size" is left as the member's name.
        for (std::size_t dot = key.find('.'); dot != std::string::npos;
             begin = dot + 1, dot = key.find('.', begin)) {
            node = &(*node)[key.substr(begin, dot - begin)];
        }
        Json::Value& member = (*node)[key.substr(begin)];
        // A single value is written as a plain string, so an array of one element that was read
        // comes back without its brackets.
        if (list.size() == 1) {
            member = list.front();
            continue;
        }
        member = Json::Value(Json::arrayValue);
        for (const std::string& text : list) {
            member.append(text);
        }
    }
}

}  // namespace JsonCpp
}  // namespace Vorn
