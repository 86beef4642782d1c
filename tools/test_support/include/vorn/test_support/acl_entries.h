#pragma once

#include <string>

namespace Vorn::Testing {

// Adds entries to the access-control list of the file or folder at `path`, written as setfacl's
// "-m" takes them ("u:name:rwx,m::r-x"; "d:" before one for a folder's default list). Runs
// setfacl (package acl) without a shell. Empty when done; else why not.
std::string AddAclEntries(const std::string& path, const std::string& entries);

// Why access-control lists cannot be laid out in `folder` (setfacl is not installed, or the
// folder's file system keeps no lists); empty when they can.
std::string WhyNoAcls(const std::string& folder);

}  // namespace Vorn::Testing
