#pragma once

#include <optional>

#include "vorn/volume/sink_volume.h"

namespace libs {
namespace voice {
namespace tts {

// Seals the sound client (Vorn::Audio::SealSoundClient: its cookie and configuration are this
// program's own from now on) and makes PULSE_SERVER when it is missing; to be called at the
// program's start, before its first thread. Adding a name to the environment may move its list
// to a larger block and free the old one under another thread's getenv; made here, the names
// later only get new values. The server's is this account's own server, where a session's is
// looked for; nothing in the program reads it before a reply points it at the session's.
void ReserveSoundServerVariables();

// Points this process's sound output at the session user's sound server (its address and
// authentication cookie, as the volume control finds them), for the audio library, which takes
// both from the environment. The server (its address and this program's sealed cookie); nothing
// (logged) when nobody is logged on or the sound client was not sealed at the start.
std::optional<Vorn::Audio::PulseServer> UseSessionSoundServer();

}  // namespace tts
}  // namespace voice
}  // namespace libs
