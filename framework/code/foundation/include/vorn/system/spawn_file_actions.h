#pragma once

#include <spawn.h>

namespace Vorn {

// File actions for posix_spawn that leave the new program descriptors 0, 1 and 2 and nothing
// else, whatever the flags of the others: a descriptor opened without close-on-exec (by us or by
// a library) must never reach a program, least of all one started for another account. Actions
// added through Get() act after that close, so they may only name descriptors 0 to 2 or paths.
class SpawnFileActions {
public:
    SpawnFileActions();
    // The same, with `input` (which may be close-on-exec) as the program's descriptor 0.
    explicit SpawnFileActions(int input);
    ~SpawnFileActions();

    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace Vorn
