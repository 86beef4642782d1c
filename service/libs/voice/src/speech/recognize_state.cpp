/*
 * Numbers the messages of a dialogue and sends them through the connector as JSON. Run raises the
 * index before BuildRecognitionMessage reads the state, so a message carries its own new number,
 * and the concrete class supplies the type.
 */
#include "recognize_state.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "vorn/string/base64_encrypt.h"

namespace libs {
namespace voice {
namespace speech {

RecognizeState::RecognizeState(std::weak_ptr<Connector> connector, std::int32_t id,
                               std::string dialogueUid)
    : connector_(std::move(connector)), id_(id), dialogueUid_(std::move(dialogueUid)) {}

RecognizeState::~RecognizeState() = default;

bool RecognizeState::Run(const std::uint8_t* data, std::size_t length) {
    // The lock keeps the connector alive during the send. When it is gone the index stays as it
    // was.
    const std::shared_ptr<Connector> connector = connector_.lock();
    if (!connector) {
        return false;
    }
    ++dialogueIndex_;
    return connector->SendData(BuildRecognitionMessage(*this, data, length));
}

bool RecognizeStart::Run(const std::uint8_t* data, std::size_t length) {
    // The base Run raises the index from 0, so a start message goes out as number 1 whatever
    // SetDialogueIndex set before.
    dialogueIndex_ = 0;
    return RecognizeState::Run(data, length);
}

std::string BuildRecognitionMessage(const RecognizeState& state, const std::uint8_t* data,
                                    std::size_t length) {
    std::string voice;
    if (data != nullptr && length > 0) {
        voice = Vorn::Base64Encrypt(data, static_cast<int>(length)).GetString();
    }
    const nlohmann::json message = {
        {"messageType", 1},
        {"data",
         {{"id", state.Id()},
          {"voice", voice},
          {"nlp", 0},
          {"type", state.GetType()},
          {"curDialogueUid", state.DialogueUid()},
          {"dialogueIndex", state.DialogueIndex()}}},
        {"options",
         {{"codec", "PCM"},
          {"voiceTrigger", ""},
          {"engine", "ZH"},
          {"deviceTypeId", ""},
          {"deviceId", ""},
          {"noIntermediateAsr", false}}},
    };
    // Invalid UTF-8 in a text field is replaced, where the default handler would make dump throw.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
