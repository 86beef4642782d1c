# Helpers shared by every folder of the tree.

# Warnings for our own targets.
function(vorn_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

# Adds every direct sub-folder of DIR that has a CMakeLists.txt, in name order, so that a new
# facility or tool only needs a folder of its own.
function(vorn_add_subdirectories dir)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()

# vorn_add_test(NAME name SOURCES a.cpp b.cpp [LIBS lib...] [DEPENDS target...] [ENV VAR=value...])
# Builds one GoogleTest executable and registers each of its tests with CTest.
function(vorn_add_test)
    if(NOT VORN_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    vorn_set_warnings(${T_NAME})
    if(T_DEPENDS)
        add_dependencies(${T_NAME} ${T_DEPENDS})
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${T_ENV}")
endfunction()

# Compiles each public header of INCLUDE_DIR on its own, so that none relies on what its includer
# happened to include first.
function(vorn_check_headers target include_dir)
    if(NOT VORN_BUILD_TESTS)
        return()
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${include_dir}" "${include_dir}/*.h")
    set(sources "")
    foreach(header IN LISTS headers)
        string(MAKE_C_IDENTIFIER "${header}" id)
        set(source "${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp")
        set(content "#include <${header}>\n")
        if(EXISTS "${source}")
            file(READ "${source}" old)
        else()
            set(old "")
        endif()
        if(NOT old STREQUAL content)
            file(WRITE "${source}" "${content}")
        endif()
        list(APPEND sources "${source}")
    endforeach()
    if(sources)
        add_library(${target}_header_check OBJECT ${sources})
        target_link_libraries(${target}_header_check PRIVATE ${target})
        vorn_set_warnings(${target}_header_check)
    endif()
endfunction()
