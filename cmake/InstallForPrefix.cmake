# Runs as part of the install, when the prefix is known: `cmake --install --prefix` and
# CPack choose it only then, after configuring. Gets WALLTINT_SOURCE_DIR, WALLTINT_BINARY_DIR,
# WALLTINT_BINDIR and WALLTINT_DESTINATIONS (the other directories the install writes into,
# relative to the prefix).
#
# 1. The systemd user units go where the user manager reads them: lib/systemd/user below
#    /usr and /usr/local, share/systemd/user below any other prefix (~/.local/share/systemd/user
#    for a home install). The service names the installed program by its absolute path.
# 2. install_dirs.txt in the build tree lists the directories that installs made, so that
#    `make uninstall` can remove them again once they are empty. A staged install (DESTDIR)
#    is left out: it is packed, not uninstalled.

if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/*$")
    set(unit_dir "lib/systemd/user")
else()
    set(unit_dir "share/systemd/user")
endif()

set(record "${WALLTINT_BINARY_DIR}/install_dirs.txt")
if("$ENV{DESTDIR}" STREQUAL "")
    set(created "")
    if(EXISTS "${record}")
        file(STRINGS "${record}" earlier)
        foreach(dir IN LISTS earlier)
            if(IS_DIRECTORY "${dir}")
                list(APPEND created "${dir}")
            endif()
        endforeach()
    endif()
    foreach(destination IN LISTS WALLTINT_DESTINATIONS WALLTINT_BINDIR unit_dir)
        cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
                   NORMALIZE OUTPUT_VARIABLE dir)
        string(REGEX REPLACE "/+$" "" dir "${dir}")
        while(NOT dir STREQUAL "" AND NOT EXISTS "${dir}")
            list(APPEND created "${dir}")
            cmake_path(GET dir PARENT_PATH dir)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES created)
    list(JOIN created "\n" lines)
    file(WRITE "${record}" "${lines}\n")
endif()

cmake_path(ABSOLUTE_PATH WALLTINT_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE bin_dir)
set(WALLTINT_PROGRAM "${bin_dir}/walltint")
configure_file("${WALLTINT_SOURCE_DIR}/packaging/systemd/walltint.service.in"
               "${WALLTINT_BINARY_DIR}/units/walltint.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${unit_dir}" TYPE FILE FILES
     "${WALLTINT_BINARY_DIR}/units/walltint.service"
     "${WALLTINT_SOURCE_DIR}/packaging/systemd/walltint.timer")
