#pragma once

#include <string>

namespace Vorn {
namespace Audio {

// What a program asks its sound helper (one message each, SendSoundMessage): the kind's letter,
// then its arguments as text (numbers in decimal, separated by one blank), or raw bytes for Audio.
// Every request gets one answer: '1' (done) or '0' (failed), then a text: the value asked for, or
// why it failed (for the program's log).
enum class SoundRequest : char {
    // Connects for a volume control of the server's default output: "<timeout ms>"; the answer
    // holds the control's number.
    OpenSink = 'O',
    CloseSink = 'C',  // "<sink>"
    GetVolume = 'g',  // "<sink>": the loudest channel as a fraction of the normal volume
    SetVolume = 's',  // "<sink> <fraction>"
    SetMute = 'M',    // "<sink> <1 or 0>"
    // Plays: "1" for a new reply (what is queued is dropped) or "0" to go on with the one queued,
    // then the reply's next PCM bytes (as for Audio). The output stream is opened (again) when it
    // has to be; the bytes are queued before it starts, so that its first buffer holds the reply
    // and not silence, and a stopped stream starts only with audio to play. The answer's text
    // tells what had to be mended first (a stream that had stopped taking audio), when anything.
    Play = 'P',
    Audio = 'D',  // PCM bytes (16 kHz mono signed 16-bit little-endian) to queue
    Stop = 'S',   // drops what is queued and stops the stream at once; it stays open
};

constexpr char kSoundDone = '1';
constexpr char kSoundFailed = '0';

inline std::string SoundMessage(SoundRequest kind, const std::string& arguments = {}) {
    return static_cast<char>(kind) + arguments;
}

}  // namespace Audio
}  // namespace Vorn
