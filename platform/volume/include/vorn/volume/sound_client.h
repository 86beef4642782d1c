#pragma once

#include <string>

namespace Vorn {
namespace Audio {

// The sound server's client library (in this program: the volume control and the audio library's
// output) takes part of its settings from the environment and from files it finds by names there
// and in the home folder, all read or made with this program's rights: the cookie PULSE_COOKIE
// names, else the one at ~/.config/pulse/cookie, which it makes (with its folder) or fills anew
// when it finds none whole; the client configuration PULSE_CLIENTCONFIG names, else the home's;
// and, in a session over ssh, the X display's settings. A program that acts for another account
// (the service, as root, in the session's environment) must let none of these names reach it.
//
// SealSoundClient points the library, for the process's life, at what this program chooses:
// - PULSE_COOKIE names the program's own cookie (SetSoundClientCookie), a sealed in-memory file of
//   a whole cookie's size at all times, which the library takes before any other and which it
//   never has to make or fill anew, so that it never looks further;
// - PULSE_CLIENTCONFIG names the machine's client configuration, so that no user's is read;
// - SSH_CONNECTION is removed: only with it does the library read the X display's settings.
// For a program's main while the process has one thread: adding or removing a variable may move
// the environment's list and free the old one under threads reading it. The environment as it
// was is kept for the session's programs first (Environment::KeepStartingEnvironment). Calling it
// again sets the same again.
void SealSoundClient();

// True when the environment still holds what SealSoundClient set, with `cookie` the cookie the
// library takes: nothing of it can then be steered by a name the session chose.
bool SoundClientSealed(const std::string& cookie);

// Makes PULSE_SERVER, where the audio library takes its server from, name `address`. Once the
// name exists (made at the start, while the process has one thread), only its value changes.
void SetSoundClientServer(const std::string& address);

// A cookie's size in the server's protocol.
constexpr std::size_t kSoundCookieSize = 256;

// Makes `bytes`, cut or filled with zeros to a whole cookie's size, the cookie that PULSE_COOKIE
// names from now on, in one step (a connection being made meanwhile reads the old or the new
// one); its name, the same for the process's life. Zeros are no one's cookie: the server lets in
// only a client of its own account then, as when the library finds none.
std::string SetSoundClientCookie(const std::string& bytes);

}  // namespace Audio
}  // namespace Vorn
