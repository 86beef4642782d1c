#pragma once

#include <string>

// Why the program under test does not hear the simulator's plugs at its device-event socket
// `path`, told in words for the one who runs the simulator; empty when the socket file shows
// nothing in the way. A socket that is not there yet is only a problem when `mustBeThere`: the
// simulator may well start before the program.
std::string EventSocketProblem(const std::string& path, bool mustBeThere);

// True when a program listens at its device-event socket `path` already: it was started with the
// simulator's folder (by scripts/run, say), and needs no telling how to be started.
bool ProgramListensAt(const std::string& path);
