# Helpers shared by every folder of the tree.

set(VORN_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Warnings for our own targets.
function(vorn_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

# Adds every direct sub-folder of DIR that has a CMakeLists.txt, in name order, so that a new
# facility or tool only needs a folder of its own. The next build notices a new folder by itself.
function(vorn_add_subdirectories dir)
    file(GLOB list_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
    list(SORT list_files)
    foreach(list_file IN LISTS list_files)
        get_filename_component(child "${list_file}" DIRECTORY)
        add_subdirectory("${child}")
    endforeach()
endfunction()

# vorn_add_test(NAME name SOURCES a.cpp b.cpp [LIBS lib...] [DEPENDS target...] [ENV VAR=value...]
#               [LABELS label...])
# Builds one GoogleTest executable, linked with the shared test helpers (tools/test_support), and
# registers each of its tests with CTest, with the labels given (scripts/check-sanitizers runs the
# tests labelled "sound-output", whose processes open the sound output, "no-display", whose
# processes start the assistant without a display, and "opengl", whose processes draw with the
# OpenGL driver, with the options each needs).
function(vorn_add_test)
    if(NOT VORN_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;DEPENDS;ENV;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vorn_test_support GTest::gmock GTest::gtest_main)
    vorn_set_warnings(${T_NAME})
    if(T_DEPENDS)
        add_dependencies(${T_NAME} ${T_DEPENDS})
    endif()
    # Only properties with a value: an empty one would take the next property's name as its value.
    set(properties "")
    if(T_ENV)
        list(APPEND properties ENVIRONMENT "${T_ENV}")
    endif()
    if(T_LABELS)
        list(APPEND properties LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Compiles each public header of INCLUDE_DIR on its own, so that none relies on what its includer
# happened to include first. A third argument names the check when one target has several include
# folders.
function(vorn_check_headers target include_dir)
    set(check "${target}")
    if(ARGC GREATER 2)
        set(check "${target}_${ARGV2}")
    endif()
    if(NOT VORN_BUILD_TESTS)
        return()
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${include_dir}" "${include_dir}/*.h")
    set(sources "")
    foreach(header IN LISTS headers)
        string(MAKE_C_IDENTIFIER "${header}" id)
        set(source "${CMAKE_CURRENT_BINARY_DIR}/header_check/${check}/${id}.cpp")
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
        add_library(${check}_header_check OBJECT ${sources})
        target_link_libraries(${check}_header_check PRIVATE ${target})
        vorn_set_warnings(${check}_header_check)
    endif()
endfunction()

# Turns "1.2.3" into "1, 2, 3, 0" (four numbers, missing ones 0) in OUT_VAR.
function(vorn_version_numbers version out_var)
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(SUBLIST parts 0 4 parts)
    foreach(part IN LISTS parts)
        if(NOT part MATCHES "^[0-9]+$")
            message(FATAL_ERROR "vorn_add_version_note: '${version}' is not a version number")
        endif()
    endforeach()
    list(JOIN parts ", " joined)
    set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()

# vorn_add_version_note(TARGET [FILE_VERSION v] [PRODUCT_VERSION v] [LANGUAGE n] [CODE_PAGE n]
#                       [STRINGS name value ...])
# Stamps TARGET's binary with its version record, an ELF note that Vorn::FileVersion reads back.
# Versions default to the project's version, language and code page to 0x0409 and 0x04B0.
function(vorn_add_version_note)
    cmake_parse_arguments(V "" "TARGET;FILE_VERSION;PRODUCT_VERSION;LANGUAGE;CODE_PAGE" "STRINGS" ${ARGN})
    foreach(field FILE_VERSION PRODUCT_VERSION)
        if(NOT V_${field})
            set(V_${field} "${PROJECT_VERSION}")
        endif()
    endforeach()
    if(NOT V_LANGUAGE)
        set(V_LANGUAGE 0x0409)
    endif()
    if(NOT V_CODE_PAGE)
        set(V_CODE_PAGE 0x04B0)
    endif()
    vorn_version_numbers("${V_FILE_VERSION}" VORN_NOTE_FILE_VERSION)
    vorn_version_numbers("${V_PRODUCT_VERSION}" VORN_NOTE_PRODUCT_VERSION)
    set(VORN_NOTE_TARGET "${V_TARGET}")
    set(VORN_NOTE_LANGUAGE "${V_LANGUAGE}")
    set(VORN_NOTE_CODE_PAGE "${V_CODE_PAGE}")
    # The text entries become one C literal: name "\0" value "\0" ..., ended by the literal's own
    # terminating zero (an empty name). Each piece is a literal of its own so that a digit after
    # "\0" is never read as part of an octal escape.
    set(VORN_NOTE_STRINGS "")
    foreach(text IN LISTS V_STRINGS)
        string(REPLACE "\\" "\\\\" text "${text}")
        string(REPLACE "\"" "\\\"" text "${text}")
        string(APPEND VORN_NOTE_STRINGS "\"${text}\" \"\\0\" ")
    endforeach()
    string(APPEND VORN_NOTE_STRINGS "\"\"")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${V_TARGET}_version_note.c")
    configure_file("${VORN_CMAKE_DIR}/version_note.c.in" "${source}" @ONLY)
    target_sources(${V_TARGET} PRIVATE "${source}")
endfunction()

# vorn_export_program_symbols(target)
# Puts the program entry points that libraries look up (___GetGlobalApplication___ and
# ___RegisterAtExitImpl___, defined with VORN_DEFINE_PROGRAM_EXPORTS() from
# vorn/application/program_exports.h) into the program's dynamic symbol table.
function(vorn_export_program_symbols target)
    target_link_options(${target} PRIVATE
        "LINKER:--dynamic-list=${VORN_CMAKE_DIR}/program_exports.list")
endfunction()

# vorn_add_dynamic_subsystem(NAME Name SOURCES a.cpp ... [LIBS lib...])
# Builds the dynamic subsystem library <Name>_vsystem.so (target <Name>_vsystem) into a folder of
# its own, build/vsystem/<Name>/, where tests load it alone. One of its sources defines the entry
# points with VORN_DEFINE_DYNAMIC_SUBSYSTEM_EXPORTS (vorn/application/dynamic_subsystem_exports.h).
function(vorn_add_dynamic_subsystem)
    cmake_parse_arguments(S "" "NAME" "SOURCES;LIBS" ${ARGN})
    set(target "${S_NAME}_vsystem")
    add_library(${target} MODULE ${S_SOURCES})
    target_link_libraries(${target} PRIVATE ${S_LIBS})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${target}"
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/vsystem/${S_NAME}")
    # Loaded at every start with every symbol bound at once: its calls to its own functions (most
    # of its relocations) are bound when it is linked instead.
    target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
    vorn_set_warnings(${target})
endfunction()

# vorn_install_binary(TARGET target DESTINATION dir COMPONENT component)
# Installs the program or module TARGET into DESTINATION (a folder below the prefix's library
# folder); a search path it has becomes "$ORIGIN/<up to the library folder>", so that the
# installed copy finds the framework's installed libraries. It is installed as a file whose search
# path is then rewritten, not with install(TARGETS): for a target with that rule CMake ends the
# build tree's search path with an empty element, room for its own rewrite, and the dynamic loader
# reads an empty element as the current folder: it looked there for every library, and would have
# loaded one planted in the folder the program was started from. The rewrite is made in place, so
# the build tree's search path (the framework's build folder) must be at least as long. An install
# with --strip strips the copy after the rewrite, as it strips what install(TARGETS) installs: it
# leaves files installed otherwise as they are.
function(vorn_install_binary)
    cmake_parse_arguments(I "" "TARGET;DESTINATION;COMPONENT" "" ${ARGN})
    file(RELATIVE_PATH up "/prefix/${I_DESTINATION}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
    set(rpath "$ORIGIN/${up}")
    string(LENGTH "${rpath}" installed_length)
    string(LENGTH "${CMAKE_BINARY_DIR}/framework" built_length)
    if(built_length LESS installed_length)
        message(FATAL_ERROR "The build folder's path ${CMAKE_BINARY_DIR} is too short to make room "
            "for the installed search path of ${I_TARGET} (${rpath}); use a longer one.")
    endif()
    install(PROGRAMS "$<TARGET_FILE:${I_TARGET}>" DESTINATION "${I_DESTINATION}"
        COMPONENT ${I_COMPONENT})
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${I_DESTINATION}/$<TARGET_FILE_NAME:${I_TARGET}>")
    # READ_ELF leaves the variable as it was when the file has no search path.
    install(CODE "
        unset(search_path)
        file(READ_ELF \"${installed}\" RUNPATH search_path)
        if(search_path)
            file(RPATH_SET FILE \"${installed}\" NEW_RPATH \"${rpath}\")
        endif()" COMPONENT ${I_COMPONENT})
    if(CMAKE_STRIP)
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND \"${CMAKE_STRIP}\" \"${installed}\" RESULT_VARIABLE failed)
                if(failed)
                    message(FATAL_ERROR \"cannot strip ${installed}\")
                endif()
            endif()" COMPONENT ${I_COMPONENT})
    endif()
endfunction()

# The folder a program target is built into.
function(vorn_program_folder program out_var)
    get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
        get_target_property(folder ${program} BINARY_DIR)
    endif()
    set(${out_var} "${folder}" PARENT_SCOPE)
endfunction()

# Copies LIBRARY's file into FOLDER (below PROGRAM's build folder, or the folder itself when empty)
# as NAME, whenever the library is rebuilt and only then; building PROGRAM deploys it.
function(vorn_deploy_into_program_folder program library folder name)
    vorn_program_folder(${program} program_dir)
    if(folder)
        set(program_dir "${program_dir}/${folder}")
    endif()
    set(deployed "${program_dir}/${name}")
    add_custom_command(OUTPUT "${deployed}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${program_dir}"
        COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${library}>" "${deployed}"
        DEPENDS ${library}
        COMMENT "Deploying ${name} for ${program}"
        VERBATIM)
    add_custom_target(${program}_deploy_${library} DEPENDS "${deployed}")
    add_dependencies(${program} ${program}_deploy_${library})
endfunction()

# vorn_deploy_dynamic_subsystems(PROGRAM target [CORE Name...] [INTERNAL Name...] [CUSTOM Name...]
#                                [INSTALL_DESTINATION dir])
# Puts each <Name>_vsystem.so into the program's coreSystem/, internalSystem/ or customSystem/
# folder beside it, where the framework loads it from, and copies it again whenever the library
# is rebuilt. Building the program deploys them. With INSTALL_DESTINATION (the program's installed
# folder, below the prefix's library folder) they are installed into the same folders there.
function(vorn_deploy_dynamic_subsystems)
    cmake_parse_arguments(D "" "PROGRAM;INSTALL_DESTINATION" "CORE;INTERNAL;CUSTOM" ${ARGN})
    foreach(group CORE INTERNAL CUSTOM)
        string(TOLOWER "${group}" folder)
        set(folder "${folder}System")
        foreach(name IN LISTS D_${group})
            set(library "${name}_vsystem")
            vorn_deploy_into_program_folder(${D_PROGRAM} ${library} ${folder} "${library}.so")
            if(D_INSTALL_DESTINATION)
                vorn_install_binary(TARGET ${library} DESTINATION "${D_INSTALL_DESTINATION}/${folder}"
                    COMPONENT ${D_PROGRAM})
            endif()
        endforeach()
    endforeach()
endfunction()

# vorn_deploy_beside_program(PROGRAM target LIBRARY target [INSTALL_DESTINATION dir])
# Puts the module LIBRARY into PROGRAM's folder, where the program opens it by its path, and copies
# it again whenever the module is rebuilt; building the program deploys it. The module's file is
# named after its target, without a prefix (PREFIX ""), so that the name is known before the
# module's target is defined. LIBRARY may also be a helper program of ours that the program starts
# from its folder (a target defined before, named after its target, without a suffix). With
# INSTALL_DESTINATION (the program's installed folder) it is installed there too.
function(vorn_deploy_beside_program)
    cmake_parse_arguments(D "" "PROGRAM;LIBRARY;INSTALL_DESTINATION" "" ${ARGN})
    set(suffix "${CMAKE_SHARED_MODULE_SUFFIX}")
    # A program built in the module's own folder (its tests) finds it there already.
    if(TARGET ${D_LIBRARY})
        get_target_property(module_dir ${D_LIBRARY} BINARY_DIR)
        vorn_program_folder(${D_PROGRAM} program_dir)
        get_target_property(type ${D_LIBRARY} TYPE)
        if(type STREQUAL "EXECUTABLE")
            set(suffix "")
        endif()
    endif()
    if(module_dir AND module_dir STREQUAL program_dir)
        add_dependencies(${D_PROGRAM} ${D_LIBRARY})
    else()
        vorn_deploy_into_program_folder(${D_PROGRAM} ${D_LIBRARY} "" "${D_LIBRARY}${suffix}")
    endif()
    if(D_INSTALL_DESTINATION)
        vorn_install_binary(TARGET ${D_LIBRARY} DESTINATION "${D_INSTALL_DESTINATION}"
            COMPONENT ${D_PROGRAM})
    endif()
endfunction()

# Collects the targets defined in DIR and below it into OUT_VAR.
function(vorn_targets_below dir out_var)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        vorn_targets_below("${child}" child_targets)
        list(APPEND targets ${child_targets})
    endforeach()
    set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# vorn_find_includes_of(files prefix out): appends "<file> includes <header>" to the list `out`
# for every file of `files` that includes a header the caller named in a variable
# ${prefix}<include path> holding the header's path.
function(vorn_find_includes_of files prefix out)
    set(found "${${out}}")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
            if(DEFINED "${prefix}${header}")
                file(RELATIVE_PATH where "${PROJECT_SOURCE_DIR}" "${file}")
                file(RELATIVE_PATH what "${PROJECT_SOURCE_DIR}" "${${prefix}${header}}")
                list(APPEND found "${where} includes ${what}")
            endif()
        endforeach()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# vorn_check_layers(): the framework stands below everything else. Fails the configuration when a
# file under framework/ includes a header of platform/, subsystems/ or service/, when a target
# under framework/ links a target of those folders, or when a target under framework/linux/ (the
# stand-ins libVorn.so is built from) links Vorn itself, and when the framework's foundation
# includes a header of its application code. Call it once every folder is added.
function(vorn_check_layers)
    set(upper_folders platform subsystems service)
    set(problems "")

    # Every header an upper folder offers to others, by the path it is included with: the
    # include/ folders, and the service's app code, which is included from its src/ folder.
    foreach(folder IN LISTS upper_folders)
        file(GLOB_RECURSE roots LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${folder}/*")
        list(FILTER roots INCLUDE REGEX "/include$")
        if(folder STREQUAL "service")
            list(APPEND roots "${PROJECT_SOURCE_DIR}/service/app/src")
        endif()
        foreach(root IN LISTS roots)
            if(NOT IS_DIRECTORY "${root}")
                continue()
            endif()
            file(GLOB_RECURSE headers RELATIVE "${root}" "${root}/*.h" "${root}/*.hpp")
            foreach(header IN LISTS headers)
                set("upper_header_${header}" "${root}/${header}")
            endforeach()
        endforeach()
    endforeach()

    file(GLOB_RECURSE framework_files "${PROJECT_SOURCE_DIR}/framework/*.h"
        "${PROJECT_SOURCE_DIR}/framework/*.cpp" "${PROJECT_SOURCE_DIR}/framework/*.c")
    vorn_find_includes_of("${framework_files}" upper_header_ problems)

    # Inside the framework the foundation stands below the application code: the foundation
    # library includes no header of application_base/ or application/.
    foreach(library IN ITEMS application_base application)
        set(root "${PROJECT_SOURCE_DIR}/framework/code/${library}/include")
        file(GLOB_RECURSE headers RELATIVE "${root}" "${root}/*.h")
        foreach(header IN LISTS headers)
            set("application_header_${header}" "${root}/${header}")
        endforeach()
    endforeach()
    set(foundation "${PROJECT_SOURCE_DIR}/framework/code/foundation")
    file(GLOB_RECURSE foundation_files "${foundation}/include/*.h" "${foundation}/src/*.h"
        "${foundation}/src/*.cpp")
    vorn_find_includes_of("${foundation_files}" application_header_ problems)

    vorn_targets_below("${PROJECT_SOURCE_DIR}/framework" framework_targets)
    foreach(target IN LISTS framework_targets)
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(NOT links)
            set(links "")
        endif()
        foreach(link IN LISTS links)
            if(link STREQUAL "Vorn" OR link STREQUAL "Vorn::Vorn")
                if(source_dir MATCHES "^${PROJECT_SOURCE_DIR}/framework/linux(/|$)")
                    list(APPEND problems "${target} (framework/linux) links Vorn")
                endif()
                continue()
            endif()
            if(NOT TARGET "${link}")
                continue()
            endif()
            get_target_property(imported "${link}" IMPORTED)
            if(imported)
                continue()
            endif()
            get_target_property(link_dir "${link}" SOURCE_DIR)
            foreach(folder IN LISTS upper_folders)
                if(link_dir MATCHES "^${PROJECT_SOURCE_DIR}/${folder}(/|$)")
                    list(APPEND problems "${target} (framework) links ${link} (${folder}/)")
                endif()
            endforeach()
        endforeach()
    endforeach()

    if(problems)
        list(JOIN problems "\n  " text)
        message(FATAL_ERROR "Layer check: the framework may not depend on higher layers:\n  ${text}")
    endif()
    message(STATUS "Layer check: framework/ stands on nothing above it")
endfunction()
