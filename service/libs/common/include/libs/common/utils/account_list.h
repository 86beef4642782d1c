#pragma once

#include <string>

namespace libs::common::utils {

// Whether walking the password and group databases meets every account and group. A directory
// service (sss, ldap, winbind, nis, ...) usually lists none of its accounts, or only some: what
// a walk does not meet may still own files or belong to a group.
enum class AccountList { Complete, MayBeIncomplete };

// What a name-service switch file (nsswitch.conf) says of it: complete only when the "passwd" and
// "group" lines name local sources alone (files, systemd, altfiles, db, extrausers). "compat"
// counts as incomplete, since its "+" lines bring in a directory service. A database the file
// leaves out is read from the files.
AccountList AccountListOf(const std::string& nameServiceSwitch);

// The same for the machine's switch file, read again at each call (at most 64 KiB of it): a
// machine can join a directory at any time. A missing file leaves the C library at its files;
// one that cannot be read may be incomplete.
AccountList CurrentAccountList();

// Names the switch file that CurrentAccountList reads (tests lay out one of their own); empty
// for the machine's, /etc/nsswitch.conf.
void SetNameServiceSwitchFile(const std::string& path);

}  // namespace libs::common::utils
