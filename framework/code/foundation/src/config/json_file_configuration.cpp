#include "vorn/config/json_file_configuration.h"

#include <exception>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vorn/foundation/exception.h"

namespace Vorn {
inline namespace NlohmannJson {

namespace {

using Json = nlohmann::json;

// Deeper documents are refused: printing them back would exhaust the stack. Real configuration
// files nest a handful of levels.
constexpr std::size_t kDeepestNesting = 512;

std::size_t NestingDepth(const Json& document) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&document, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, depth);
        if (deepest > kDeepestNesting) {
            break;
        }
        for (const Json& child : *value) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

Json ParseDocument(std::istream& in) {
    Json document;
    try {
        document = Json::parse(in, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const Json::parse_error& e) {
        VORN_THROW(SyntaxException, std::string("json can't parse:") + e.what());
    }
    if (NestingDepth(document) > kDeepestNesting) {
        VORN_THROW(SyntaxException, "json can't parse:nested deeper than " +
                                        std::to_string(kDeepestNesting) + " levels");
    }
    return document;
}

std::vector<std::string> StringElements(const Json& array) {
    std::vector<std::string> values;
    values.reserve(array.size());
    for (const Json& element : array) {
        values.push_back(element.get<std::string>());
    }
    return values;
}

// Stores the members of an object (and of the objects inside it, depth first, members in name
// order) under prefix. Walks with a stack of its own, so deep documents cannot exhaust the
// thread's stack; the dotted prefix grows and shrinks as one string.
class ValueLoader {
public:
    explicit ValueLoader(MemoryConfiguration& store) : store_(store) {}

    void Load(const Json& value, const std::string& prefix) {
        if (!value.is_object()) {
            return;
        }
        key_ = prefix;
        Enter(value);
        while (!open_.empty()) {
            Frame& frame = open_.back();
            if (frame.next == frame.object->end()) {
                key_.resize(frame.prefixLength);
                open_.pop_back();
                continue;
            }
            const auto member = frame.next++;
            key_.resize(frame.prefixLength);
            key_ += member.key();
            Store(member.value());
        }
    }

private:
    struct Frame {
        const Json* object;
        Json::const_iterator next;
        std::size_t prefixLength;  // the key up to and including the "." before member names
    };

    void Enter(const Json& object) {
        if (!key_.empty()) {
            key_ += '.';
        }
        open_.push_back(Frame{&object, object.begin(), key_.size()});
    }

    void Store(const Json& value) {
        switch (value.type()) {
            case Json::value_t::object:
                Enter(value);
                break;
            case Json::value_t::array:
                if (!value.empty()) {
                    store_.MemoryConfiguration::SetRawList(key_, StringElements(value));
                }
                break;
            case Json::value_t::string:
                store_.MemoryConfiguration::SetRaw(key_, value.get_ref<const std::string&>());
                break;
            case Json::value_t::boolean:
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
            case Json::value_t::number_float:
                store_.MemoryConfiguration::SetRaw(key_, value.dump());
                break;
            default:
                store_.MemoryConfiguration::SetRaw(key_, std::string());
                break;
        }
    }

    MemoryConfiguration& store_;
    std::vector<Frame> open_;
    std::string key_;
};

bool HasSubKeys(const MemoryConfiguration::ValueMap& values, const std::string& key) {
    const std::string below = key + ".";
    const auto next = values.lower_bound(below);
    return next != values.end() && next->first.compare(0, below.size(), below) == 0;
}

// The document of a whole store: each key that has no keys below it becomes a member along its
// dotted path (a value stored on a key that also has sub-keys is not written). Built from the
// key list rather than by walking sub-trees, so keys with empty parts ("a..b") cannot send the
// writer round in circles.
Json BuildDocument(const MemoryConfiguration::ValueMap& values) {
    Json document;
    for (const auto& entry : values) {
        const std::string& key = entry.first;
        const std::vector<std::string>& list = entry.second;
        if (list.empty() || HasSubKeys(values, key)) {
            continue;
        }
        Json* node = &document;
        std::size_t begin = 0;
        for (std::size_t dot = key.find('.'); dot != std::string::npos;
             begin = dot + 1, dot = key.find('.', begin)) {
            node = &(*node)[key.substr(begin, dot - begin)];
        }
        Json& member = (*node)[key.substr(begin)];
        member = list.size() == 1 ? Json(list.front()) : Json(list);
    }
    return document;
}

}  // namespace

JsonFileConfiguration::JsonFileConfiguration() = default;

JsonFileConfiguration::JsonFileConfiguration(const std::string& path)
    : JsonFileConfiguration(path, false) {}

JsonFileConfiguration::JsonFileConfiguration(const std::string& path, bool createIfMissing) {
    LoadKeepingError(path, createIfMissing);
}

JsonFileConfiguration::~JsonFileConfiguration() = default;

void JsonFileConfiguration::ReadStream(std::istream& in) {
    MemoryConfiguration::Clear();
    ValueLoader(*this).Load(ParseDocument(in), std::string());
}

void JsonFileConfiguration::WriteStream(std::ostream& out) {
    out << BuildDocument(Snapshot())
               .dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
}

}  // namespace NlohmannJson
}  // namespace Vorn
