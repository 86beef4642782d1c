# cmake -P script behind the OutsideProject test. Installs only the framework's part of the build
# (its library, public headers and package files): installing the whole build would also run the
# install rules of the programs, which may write outside the prefix.

function(run_step description)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${description} failed (${result}):\n${output}")
    endif()
    message(STATUS "${description}: done")
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(outside_build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

run_step("install" "${CMAKE_COMMAND}" --install "${VORN_BUILD_DIR}" --prefix "${prefix}")
run_step("configure" "${CMAKE_COMMAND}" -S "${OUTSIDE_SOURCE_DIR}" -B "${outside_build}"
    -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run_step("build" "${CMAKE_COMMAND}" --build "${outside_build}")
run_step("run" "${outside_build}/outside_app")
