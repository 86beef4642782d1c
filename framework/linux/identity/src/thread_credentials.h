#pragma once

#include <linux/capability.h>
#include <sys/types.h>

#include <cstddef>

// The steps that change the calling thread's own credentials, and no other thread's: each is one
// raw system call (the C library's setgroups, setresuid and their kin would change every thread of
// the process), so that each may also be called in a signal handler.
namespace Vorn::ThreadCredentials {

using Capabilities = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

bool ReadCapabilities(Capabilities& capabilities);
bool WriteCapabilities(const Capabilities& capabilities);

// `capabilities` with every permitted one effective too: what each change of ids or groups needs,
// and what a thread that gave its effective ones up may take again, as long as it keeps them
// permitted.
bool RaiseCapabilities(const Capabilities& capabilities);

// `capabilities` with none effective.
bool LowerCapabilities(const Capabilities& capabilities);

bool SetGroups(const gid_t* groups, std::size_t count);

// The effective id; the file-system id follows it. The real and saved ids stay as they are.
bool SetEffectiveUser(uid_t uid);
bool SetEffectiveGroup(gid_t gid);

// The file-system id alone.
bool SetFileSystemUser(uid_t uid);
bool SetFileSystemGroup(gid_t gid);
uid_t FileSystemUser();
gid_t FileSystemGroup();

}  // namespace Vorn::ThreadCredentials
