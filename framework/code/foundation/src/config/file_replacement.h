#pragma once

#include <string>

namespace Vorn {

// Replaces the contents of the file at path (UTF-8) as one step: the contents go to a new file in
// the same folder, which is flushed to disk and then renamed over the old one, so a crash or a
// full disk leaves either the old or the new contents, never a truncated file. A missing folder
// is created; an existing file keeps its permissions (made writeable for its owner) and, where
// allowed, its owner. A symbolic link is followed, not replaced. After a save, the temporary
// files that earlier saves of the file left behind in a process that was killed are removed.
// Throws OpenFileException with the path when the file cannot be written.
void ReplaceFileContents(const std::string& path, const std::string& contents);

}  // namespace Vorn
