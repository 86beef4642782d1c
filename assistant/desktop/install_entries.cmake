# Included by the install script: writes the assistant's desktop entries for the prefix being
# installed to (their Exec and TryExec lines name the installed program, so the prefix given to
# `cmake --install` counts, not the one configured) and installs them. Set by the caller:
# ENTRY_SOURCE_DIR (the templates), ENTRY_STAGE_DIR (a build folder to write them in) and
# PROGRAM_DIR (the program's folder below the prefix). The work is done in functions, so that the
# install script's other parts see none of its variables; file(INSTALL) is called here, where it
# records what it installed in the install manifest.

# A string value of an entry: a backslash is written twice.
function(vellix_entry_string text out_var)
    string(REPLACE "\\" "\\\\" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The program as the first word of an Exec line: a path of plain characters as it is, any other
# in double quotes with the characters that are special there escaped, "%" doubled (it would start
# a field code), and then written as a string value.
function(vellix_exec_word path out_var)
    if(NOT path MATCHES "^[A-Za-z0-9_./+-]+$")
        foreach(special "\\" "\"" "`" "$")
            string(REPLACE "${special}" "\\${special}" path "${path}")
        endforeach()
        string(REPLACE "%" "%%" path "${path}")
        set(path "\"${path}\"")
    endif()
    vellix_entry_string("${path}" path)
    set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# Writes both entries into `stage_var`, a folder of this destination's own (installs into several
# prefixes at once, as the tests make them, do not write one file), and sets `folder_var` to the
# folder the login entry goes to: the system's configuration folder, where desktops look for
# them: /etc for the prefix /usr, else the prefix's own etc/ (as GNUInstallDirs places it).
function(vellix_write_entries stage_var folder_var)
    set(program "${CMAKE_INSTALL_PREFIX}/${PROGRAM_DIR}/VellixAssistant")
    if(program MATCHES "[\n\r]")
        message(FATAL_ERROR "a desktop entry cannot name a program whose path has a line break: "
            "${program}")
    endif()
    vellix_exec_word("${program}" VELLIX_ASSISTANT_EXEC)
    vellix_entry_string("${program}" VELLIX_ASSISTANT_TRY_EXEC)
    string(SHA1 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
    set(stage "${ENTRY_STAGE_DIR}/${destination}")
    foreach(entry menu login)
        configure_file("${ENTRY_SOURCE_DIR}/${entry}.desktop.in"
            "${stage}/${entry}/vellix-assistant.desktop" @ONLY)
    endforeach()
    set(${stage_var} "${stage}" PARENT_SCOPE)
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(${folder_var} "/etc" PARENT_SCOPE)
    else()
        set(${folder_var} "${CMAKE_INSTALL_PREFIX}/etc" PARENT_SCOPE)
    endif()
endfunction()

vellix_write_entries(vellix_entries_stage vellix_configuration_folder)
file(INSTALL "${vellix_entries_stage}/menu/vellix-assistant.desktop"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
file(INSTALL "${vellix_entries_stage}/login/vellix-assistant.desktop"
    DESTINATION "${vellix_configuration_folder}/xdg/autostart")
