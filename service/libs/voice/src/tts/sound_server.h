#pragma once

namespace libs {
namespace voice {
namespace tts {

// Points this process's sound output at the session user's sound server (its address and
// authentication cookie, as the volume control finds them), for the audio library, which takes
// both from the environment. False (logged) when nobody is logged on.
bool UseSessionSoundServer();

}  // namespace tts
}  // namespace voice
}  // namespace libs
