// Loads the system's font configuration, as the first use of fontconfig does, and ends while it
// is still the current one. Under LeakSanitizer the leak reported at exit is fontconfig's: the
// element list of a pattern that the configuration holds (it rejects bitmap fonts by a pattern),
// which fontconfig keeps by its offset from the pattern rather than by a pointer. With the argument
// "--leak" it also loses a pattern of its own, to show that such a loss is still reported with the
// suppression that holds fontconfig's.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>

namespace {

// Not inlined: the pattern's address stays in this frame only, which is gone by the report.
__attribute__((noinline)) void LoseAPattern() {
    FcPattern* lost = FcPatternCreate();
    FcPatternAddString(lost, FC_FAMILY, reinterpret_cast<const FcChar8*>("lost"));
}

}  // namespace

int main(int argc, char** argv) {
    if (FcConfigGetCurrent() == nullptr) {
        std::fprintf(stderr, "no font configuration\n");
        return 2;
    }
    std::printf("font configuration loaded\n");
    if (argc > 1 && std::strcmp(argv[1], "--leak") == 0) {
        LoseAPattern();
    }
    return 0;
}
