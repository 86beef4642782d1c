# cmake -P script behind the test VellixServiceInstall.ProgramFolderHoldsWhatTheProgramFindsBesideIt:
# installs the whole build into a scratch prefix as the README does (stripped), then checks that the
# service's installed folder holds what the program looks for beside itself (the laser cursor as the
# build drew it, the deployment settings, the dynamic subsystems, the sound and desktop helpers),
# that the installed program and subsystems load the prefix's framework library, not the build
# tree's, the helpers none of the build tree's libraries and the program no X client library (the
# desktop helper does the display's work), and that no program or library installed carries a
# symbol table or debug information (READELF names the tool that lists their sections).

function(fail message)
    message(FATAL_ERROR "${message}")
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(folder "${prefix}/${PROGRAM_DIR}")
file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --strip
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    fail("install failed (${result}):\n${output}")
endif()

foreach(file VellixService deployment.ini laser_cursor.cur coreSystem/HttpServerSystem_vsystem.so
        coreSystem/SystemNotifySystem_vsystem.so internalSystem/ApmSystem_vsystem.so
        vorn_sound_helper vorn_desktop_helper)
    if(NOT EXISTS "${folder}/${file}")
        fail("${file} is not beside the installed program in ${folder}")
    endif()
endforeach()

file(SHA256 "${folder}/laser_cursor.cur" installed)
file(SHA256 "${BUILT_CURSOR}" built)
if(NOT installed STREQUAL built)
    fail("the installed laser cursor differs from the one the build drew")
endif()

foreach(binary VellixService coreSystem/HttpServerSystem_vsystem.so internalSystem/ApmSystem_vsystem.so)
    execute_process(COMMAND ldd "${folder}/${binary}" RESULT_VARIABLE result OUTPUT_VARIABLE libraries
        ERROR_VARIABLE libraries)
    if(NOT result EQUAL 0 OR libraries MATCHES "not found")
        fail("${binary} does not find its libraries:\n${libraries}")
    endif()
    string(REGEX MATCH "libVorn\\.so[^ ]* => ([^ ]+)" vorn "${libraries}")
    get_filename_component(vorn "${CMAKE_MATCH_1}" REALPATH)
    string(FIND "${vorn}" "${prefix}/" at)
    if(NOT at EQUAL 0)
        fail("${binary} does not load the installed framework library:\n${libraries}")
    endif()
endforeach()
# The program itself loads no X client library nor libpng: the desktop helper does the display's
# work as the desktop's user.
execute_process(COMMAND ldd "${folder}/VellixService" OUTPUT_VARIABLE libraries
    ERROR_VARIABLE libraries)
if(libraries MATCHES "(libX[A-Za-z0-9-]*|libxcb[a-z0-9-]*|libpng[0-9]*)\\.so")
    fail("VellixService loads ${CMAKE_MATCH_1}, an X client library or libpng:\n${libraries}")
endif()
# The helpers call nothing of the framework: they must find their own libraries, and none of the
# build tree's (they run as the desktop's user, who may not read the build tree).
foreach(module vorn_sound_helper vorn_desktop_helper)
    execute_process(COMMAND ldd "${folder}/${module}" RESULT_VARIABLE result
        OUTPUT_VARIABLE libraries ERROR_VARIABLE libraries)
    if(NOT result EQUAL 0 OR libraries MATCHES "not found")
        fail("${module} does not find its libraries:\n${libraries}")
    endif()
    if(libraries MATCHES "${BUILD_DIR}")
        fail("${module} loads a library of the build tree:\n${libraries}")
    endif()
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false "${prefix}/*")
set(unstripped "")
set(binaries 0)
foreach(file IN LISTS installed)
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46" OR IS_SYMLINK "${file}")
        continue()
    endif()
    math(EXPR binaries "${binaries} + 1")
    execute_process(COMMAND "${READELF}" --section-headers --wide "${file}"
        RESULT_VARIABLE result OUTPUT_VARIABLE sections ERROR_VARIABLE sections)
    if(NOT result EQUAL 0)
        fail("cannot list the sections of ${file}:\n${sections}")
    endif()
    if(sections MATCHES " \\.(symtab|debug_[a-z_]+) ")
        list(APPEND unstripped "${file} (.${CMAKE_MATCH_1})")
    endif()
endforeach()
if(binaries EQUAL 0)
    fail("no program or library was installed into ${prefix}")
endif()
if(unstripped)
    list(JOIN unstripped "\n  " text)
    fail("installed with their symbols or debug information:\n  ${text}")
endif()
message(STATUS "the installed program folder holds what the program finds beside itself, and "
    "the ${binaries} installed programs and libraries are stripped")
file(REMOVE_RECURSE "${WORK_DIR}")
