#pragma once

// Sets the variable unless whoever started the program set it: their choice is kept. Only while
// the process has one thread (see start_environment.h).
void SetUnlessSet(const char* variable, const char* value);
