#pragma once

#include <string>

// The program log: glog with three added entry points. The log's files live in one folder and are
// named "<name>_<yyyymmdd-hhmmss>_<pid>_<n>.log"; a file never grows beyond the file size limit,
// and when a new file is started the oldest files of that name are removed until the folder's files
// of that name stay within the total size limit. Both limits are in MiB; 0 means "no limit".
// The log holds what the program's user said and ran: the folder is made 0700 (an existing one of
// the program's own account is set to 0700) and every file 0600, so no other account reads it.

// Starts the log, making the folder when it is missing (its parent must exist). Returns 0 when the
// log runs, otherwise an errno value (EINVAL for an empty name or one holding '/', EALREADY when a
// log already runs, or the error of opening the folder or creating the first file; ELOOP when the
// folder is a link).
int InitLogger(const std::string& name, const std::string& folder, const unsigned int& totalSizeMiB,
               const unsigned int& fileSizeMiB);

// Ends the log started by InitLogger; records made afterwards are dropped.
void ReleaseLogger();

// Writes one record from any thread. Levels: 0 fine detail, 1 information, 2 a failure the program
// survives, 3 an error; other values are clamped into that range.
extern "C" void QlogHappened(const char* sourceFile, int line, const char* function, int level,
                             const char* text);
