#pragma once

#include <sys/types.h>
#include <string>

namespace Vorn {

// The temporary files that saves write before renaming them over their target: "<target>.tmp-"
// followed by the saving process's id, "-" and a number counted up by that process.
std::string SaveTemporaryName(const std::string& target, pid_t pid, unsigned number);

// Removes what saves of target left behind when their process was killed between writing the
// temporary file and renaming it: temporaries of target whose process no longer exists. Those of
// live processes (this one included) may be saves in flight and stay, and so does anything that
// is not a regular file or belongs to an account other than this process's or target's owner.
// Failures are ignored: the cleanup never stands in the way of a save.
void RemoveStaleSaveTemporaries(const std::string& target);

}  // namespace Vorn
