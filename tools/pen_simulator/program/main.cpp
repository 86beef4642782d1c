// vellix-pen-sim: plays the pen's USB dongles for a program started with the stand-in hidapi
// library. Commands are read from standard input, one a line; "help" lists them.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "event_socket_problem.h"
#include "pen_simulator/pen_simulator.h"
#include "vorn/system_notify/device_event_socket.h"

using namespace pen_simulator;

namespace {

// The words must match those that Run compares with; nothing else ties the two together.
const char* kHelp =
    "present external|internal    plug a dongle in\n"
    "remove external|internal     unplug it\n"
    "use external|internal        the dongle the commands below go to (external at start)\n"
    "pen qx1|qx2                  connect a pen that answers requests\n"
    "unpen                        disconnect the pen\n"
    "battery N                    report N percent\n"
    "version A.B.C                report a firmware version\n"
    "click | press                the QX1 function key\n"
    "voice | voice-end            one audio packet, or the end of speech\n"
    "dfu HEX...                   a DFU response, for example: dfu 60 01 01\n"
    "report HEX...                any raw input report\n"
    "frames                       list the frames written so far\n"
    "stats                        the stand-in library's counters\n"
    "quit\n";

// The simulator's own thread reports each frame the program writes while a command may be
// printing: every piece of output goes out whole under one lock, so that lines never interleave.
std::mutex outputMutex;

void Print(const std::string& text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << text << std::flush;
}

// Each byte takes two digits and a space, so 0x0A becomes "0a " and a non-empty text ends in a
// space. The buffer of four holds these three characters and the terminating zero.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char part[4];
    for (auto b : bytes) {
        std::snprintf(part, sizeof part, "%02x ", b);
        text += part;
    }
    return text;
}

// Takes the rest of the line, so the command word must have been read from the stream before. Base
// 16 accepts both "60" and "0x60"; no words give an empty vector.
std::vector<std::uint8_t> ParseHex(std::istringstream& in) {
    std::vector<std::uint8_t> bytes;
    std::string word;
    while (in >> word) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

// Leaves dongle untouched when the word names neither one.
bool ParseDongle(const std::string& word, Dongle& dongle) {
    if (word == "external" || word == "internal") {
        dongle = word == "external" ? Dongle::External : Dongle::Internal;
        return true;
    }
    return false;
}

const char* Name(Dongle dongle) {
    return dongle == Dongle::External ? "external" : "internal";
}

// Says at once when the program under test did not hear a plug or an unplug at the device-event
// socket, and why.
void TellUnheard(const char* change, bool heard, const std::string& eventSocket) {
    // Asks with mustBeThere set, because a plug has just failed to arrive: a missing socket file
    // is now the reason to give, where otherwise the text would be empty.
    if (!heard) {
        Print(std::string(change) + " not heard: " + EventSocketProblem(eventSocket, true) + "\n");
    }
}

// Runs one command line; false on "quit". Plugs are told at `eventSocket` too, unless it is empty.
bool Run(PenSimulator& sim, Dongle& current, const std::string& eventSocket,
         const std::string& line) {
    std::istringstream in(line);
    std::string command, word;
    in >> command;
    // A working copy for ParseDongle to fill; the caller's choice changes only once the whole
    // command has matched.
    Dongle dongle = current;
    if (command.empty()) {
        return true;
    } else if (command == "quit" || command == "exit") {
        return false;
    } else if (command == "help") {
        Print(kHelp);
    } else if ((command == "present" || command == "remove" || command == "use") && in >> word &&
               ParseDongle(word, dongle)) {
        // The dongle word is read and checked as part of the match above, so a missing or unknown
        // one ends in the "unknown command" branch.
        if (command == "present") {
            TellUnheard("plug", sim.Present(dongle), eventSocket);
        } else if (command == "remove") {
            TellUnheard("unplug", sim.Remove(dongle), eventSocket);
        }
        // All three commands move the current dongle: after "present internal", "battery 50" goes
        // to the internal one.
        current = dongle;
    } else if (command == "pen" && in >> word && (word == "qx1" || word == "qx2")) {
        // The profile is new for each pen command, so only the model comes from the line and the
        // rest keeps its defaults.
        PenProfile profile;
        profile.model = word == "qx1" ? PenModel::QX1 : PenModel::QX2;
        sim.AttachPen(current, profile);
    } else if (command == "unpen") {
        sim.DetachPen(current);
    } else if (command == "battery" && in >> word) {
        sim.SendBattery(current, static_cast<std::uint8_t>(std::stoi(word)));
    } else if (command == "version" && in >> word) {
        // Parts that the text leaves out stay zero: "2.1" is sent as 2, 1, 0.
        unsigned a = 0, b = 0, c = 0;
        std::sscanf(word.c_str(), "%u.%u.%u", &a, &b, &c);
        sim.SendVersion(current, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                        static_cast<std::uint8_t>(c));
    } else if (command == "click" || command == "press") {
        sim.SendButton(current, command == "press");
    } else if (command == "voice") {
        // 55 bytes are the audio that SendVoice puts into one packet; the value is mere filler.
        sim.SendVoice(current, std::vector<std::uint8_t>(55, 0xAD));
    } else if (command == "voice-end") {
        sim.SendVoiceEnd(current);
    } else if (command == "dfu") {
        // These bytes become the data of a framed report with length and checksum, while "report"
        // below sends its bytes just as typed.
        sim.SendDfuResponse(current, ParseHex(in));
    } else if (command == "report") {
        sim.SendReport(current, ParseHex(in));
    } else if (command == "frames") {
        // Frames returns a copy, so the simulator can go on recording while this prints.
        for (const auto& frame : sim.Frames()) {
            Print(std::string(Name(frame.dongle)) + ": " + Hex(frame.bytes) + "\n");
        }
    } else if (command == "stats") {
        // Blocks the command loop for up to two seconds. An empty result only says that no answer
        // came in that time.
        auto stats = sim.QueryStats(std::chrono::seconds(2));
        if (!stats) {
            Print("no program connected\n");
        } else {
            std::ostringstream text;
            text << "inits " << stats->inits << ", exits " << stats->exits << ", opens "
                 << stats->opens << ", closes " << stats->closes << ", reads " << stats->reads
                 << ", writes " << stats->writes << "\n";
            Print(text.str());
        }
    } else {
        Print("unknown command; try help\n");
    }
    return true;
}

}  // namespace

// The folder comes from --dir first, then from the environment, and last from a new temporary
// folder. Commands then run one after another on this thread until "quit" or the end of input.
int main(int argc, char** argv) {
    std::string folder;
    if (argc > 2 && std::string(argv[1]) == "--dir") {
        folder = argv[2];
    } else if (const char* named = getenv(kSocketFolderVariable)) {
        folder = named;
    } else {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vellix-pen-sim-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    }
    // The constructor throws when its socket path is too long or cannot be listened on; the
    // handler below turns that into a message and exit status 1.
    try {
        PenSimulator sim(folder);
        std::string eventSocket;  // where plugs are told; empty when nowhere
        if (const char* events = getenv(Vorn::kDeviceEventSocketVariable)) {
            eventSocket = events;
            sim.SetDeviceEventSocket(eventSocket);
        }
        // The observer runs before the pen's answer to the frame is sent, so the frame's line is
        // printed ahead of anything the program does in reply to that answer.
        sim.SetFrameObserver([](const WrittenFrame& frame) {
            Print(std::string("written to ") + Name(frame.dongle) + ": " + Hex(frame.bytes) + "\n");
        });
        if (!eventSocket.empty() && ProgramListensAt(eventSocket)) {
            Print("pen simulator listening; the program listening at " + eventSocket +
                  " runs already. Type help.\n");
        } else {
            Print(std::string("pen simulator listening; start the program with\n  export ") +
                  kSocketFolderVariable + "=" + folder +
                  "\nand the stand-in hidapi folder first on LD_LIBRARY_PATH. Type help.\n");
        }
        // Asked without mustBeThere, since a socket file may well be missing at this point. A
        // wrong file type or a lack of permission is told now, before the first plug.
        const std::string problem =
            eventSocket.empty() ? "" : EventSocketProblem(eventSocket, false);
        if (!problem.empty()) {
            Print("plugs will not be heard: " + problem + "\n");
        }
        Dongle current = Dongle::External;
        std::string line;
        // Leaving the loop ends the block that owns sim, whose destructor joins its threads and
        // removes the socket file.
        while (std::getline(std::cin, line) && Run(sim, current, eventSocket, line)) {
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
