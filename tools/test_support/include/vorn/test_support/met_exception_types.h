#pragma once

#include <cerrno>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>

#include "vorn/foundation/exception.h"

namespace Vorn {
namespace Testing {

// The undefined-behaviour sanitizer checks the type of each object a member is reached through,
// and the first time it meets a pair of static and dynamic type it reads the object's type
// information through a pipe of its own: in a test that has taken every descriptor away
// (NoNewDescriptors) it cannot, and takes the object for one of no known type. Met beforehand
// through each of its bases, the framework's system exception can then be thrown, caught, looked
// at and written to a log record (a string stream) with no descriptor left, as in a program that
// had met them before. Header-only: the test support library depends on nothing of the
// framework's.
inline void MeetSystemExceptionTypes() {
    const SystemException known(__FILE__, __LINE__, "met before", EMFILE);
    // Through pointers the compiler cannot see through, so that each call is checked.
    const SystemException* volatile asItself = &known;
    const FrameworkException* volatile asFramework = &known;
    const std::exception* volatile asStandard = &known;
    (void)asItself->what();
    (void)asItself->Code();
    (void)asFramework->what();
    (void)asFramework->Message();
    (void)asFramework->Code();
    (void)asStandard->what();
    std::ostringstream record;
    std::ostream* volatile asStream = &record;
    *asStream << "met before " << EMFILE << ' ' << std::string(known.what());
    (void)record.str();
}

}  // namespace Testing
}  // namespace Vorn
