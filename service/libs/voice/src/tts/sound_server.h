#pragma once

#include <optional>
#include <string>

namespace libs {
namespace voice {
namespace tts {

// Points this process's sound output at the session user's sound server (its address and
// authentication cookie, as the volume control finds them), for the audio library, which takes
// both from the environment. The server's address; nothing (logged) when nobody is logged on.
std::optional<std::string> UseSessionSoundServer();

}  // namespace tts
}  // namespace voice
}  // namespace libs
