# cmake -P script behind the test VellixServiceInstall.NoBinaryLooksForLibrariesInTheCurrentFolder:
# the library search path (RUNPATH, RPATH) of the program, its dynamic subsystems and its audio
# module, as built in PROGRAM_FOLDER and as installed (component VellixService, stripped as the
# README installs it) into a scratch prefix, has no empty element: the dynamic loader reads one as the current folder, and would load
# a library planted in the folder the program was started from.

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    --component VellixService --strip
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install failed (${result}):\n${output}")
endif()

set(problems "")
foreach(folder "${PROGRAM_FOLDER}" "${prefix}/${INSTALLED_PROGRAM_DIR}")
    # Not recursive: the build's program folder also holds the install checks' scratch prefixes.
    file(GLOB binaries "${folder}/VellixService" "${folder}/*.so" "${folder}/*System/*.so")
    if(NOT binaries)
        list(APPEND problems "no binaries in ${folder}")
    endif()
    foreach(binary IN LISTS binaries)
        file(READ_ELF "${binary}" RUNPATH runpath RPATH rpath)
        # READ_ELF gives the elements as a list (";" between them, as ":" in the file).
        foreach(path IN ITEMS "${runpath}" "${rpath}")
            if(NOT path STREQUAL "" AND path MATCHES "^[:;]|[:;][:;]|[:;]$")
                string(REPLACE ";" ":" shown "${path}")
                list(APPEND problems "${binary}: \"${shown}\"")
            endif()
        endforeach()
    endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "library search paths with an empty element:\n  ${text}")
endif()
message(STATUS "no library search path has an empty element")
