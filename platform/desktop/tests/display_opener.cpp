// Opens the displays its arguments name, one after the other, as the desktop layer opens a
// session's display (XConnection::Open), and prints "opened <display>" or "failed <display>" for
// each: a program of its own, so that a test sees whether an opening ends the program.
#include <cstdio>
#include <optional>

#include "vorn/desktop/x_connection.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const auto connection = Vorn::Desktop::XConnection::Open({argv[i], "", std::nullopt});
        std::printf("%s %s\n", connection ? "opened" : "failed", argv[i]);
        std::fflush(stdout);
    }
    return 0;
}
