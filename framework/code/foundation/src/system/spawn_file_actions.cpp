#include "vorn/system/spawn_file_actions.h"

#include <new>

namespace Vorn {

SpawnFileActions::SpawnFileActions() : SpawnFileActions(-1) {}

SpawnFileActions::SpawnFileActions(int input) {
    if (posix_spawn_file_actions_init(&actions_) != 0) {
        throw std::bad_alloc();
    }
    // Before the close below, which would take it.
    if (input >= 0 && posix_spawn_file_actions_adddup2(&actions_, input, 0) != 0) {
        posix_spawn_file_actions_destroy(&actions_);
        throw std::bad_alloc();
    }
    // glibc closes them with close_range in the child, between the clone and the exec, so a
    // descriptor another thread opens meanwhile is closed too. Adding fails only for want of
    // memory.
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) {
        posix_spawn_file_actions_destroy(&actions_);
        throw std::bad_alloc();
    }
}

SpawnFileActions::~SpawnFileActions() {
    posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace Vorn
