#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/voice/connector.h"

namespace libs {
namespace voice {
namespace speech {

// One recognition message of an utterance, sent through the connector. The base class stands for
// an utterance with no request id yet.
class RecognizeState {
public:
    RecognizeState(std::weak_ptr<Connector> connector, std::int32_t id, std::string dialogueUid);
    virtual ~RecognizeState();

    // Raises the message index and sends the message with `data` as its audio (none for start
    // and end); false when the connector is gone or did not take it.
    virtual bool Run(const std::uint8_t* data, std::size_t length);
    virtual std::int32_t GetType() const { return 0; }

    std::int32_t Id() const { return id_; }
    std::string IdText() const { return std::to_string(id_); }
    const std::string& DialogueUid() const { return dialogueUid_; }
    std::uint32_t DialogueIndex() const { return dialogueIndex_; }
    void SetDialogueIndex(std::uint32_t index) { dialogueIndex_ = index; }

protected:
    std::weak_ptr<Connector> connector_;
    std::int32_t id_;
    std::string dialogueUid_;
    std::uint32_t dialogueIndex_ = 0;
};

class RecognizeStart : public RecognizeState {
public:
    using RecognizeState::RecognizeState;
    // Starts the dialogue's count again.
    bool Run(const std::uint8_t* data, std::size_t length) override;
    std::int32_t GetType() const override { return 1; }
};

class RecognizeProcess : public RecognizeState {
public:
    using RecognizeState::RecognizeState;
    std::int32_t GetType() const override { return 2; }
};

class RecognizeEnd : public RecognizeState {
public:
    using RecognizeState::RecognizeState;
    std::int32_t GetType() const override { return 3; }
};

// The recognition message of the state after its index was raised, as compact JSON.
std::string BuildRecognitionMessage(const RecognizeState& state, const std::uint8_t* data,
                                    std::size_t length);

}  // namespace speech
}  // namespace voice
}  // namespace libs
