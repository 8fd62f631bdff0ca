# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
# the program, its manual page, an example configuration and the systemd user units.
include(GNUInstallDirs)

set(WALLTINT_PACKAGE_CONTACT "walltint maintainers <maintainers@walltint.invalid>" CACHE STRING
    "Maintainer named in the Debian package")

# The manual page is written for scdoc; the build stamps it with the project's version, and
# scdoc dates it by SOURCE_DATE_EPOCH: the release's date, not the build's.
include(cmake/ReleaseDate.cmake)
find_program(SCDOC_EXECUTABLE scdoc REQUIRED)
configure_file(doc/walltint.1.scd.in walltint.1.scd @ONLY)
add_custom_command(
    OUTPUT walltint.1
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${WALLTINT_RELEASE_EPOCH}
            ${SCDOC_EXECUTABLE} < walltint.1.scd > walltint.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/walltint.1.scd
    COMMENT "Writing the manual page walltint(1)")
add_custom_target(walltint_man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/walltint.1)

# The systemd user units, and the record of the directories an install creates, depend on
# the prefix, which is known only when the install runs; so they come first, before anything
# is installed.
install(CODE "
    set(WALLTINT_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(WALLTINT_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
    set(WALLTINT_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(WALLTINT_DESTINATIONS \"${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT cmake/InstallForPrefix.cmake)
install(TARGETS walltint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/walltint.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/config.json DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
# The package is installed as under the prefix /usr, staged through DESTDIR, so that what
# the install writes into files (the service's program) is the path it will have.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianDocs.cmake)
set(CPACK_WALLTINT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_WALLTINT_RELEASE_EPOCH ${WALLTINT_RELEASE_EPOCH})
set(CPACK_PACKAGE_VENDOR "walltint")
set(CPACK_PACKAGE_CONTACT "${WALLTINT_PACKAGE_CONTACT}")
# Debian shows the long description as it is: lines are cut to fit a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Each run draws one picture at random from a wallpaper collection, tints it"
    "(colorize, contrast, gamma), keeps the tinted copy in a cache and has the"
    "hyprpaper daemon of the Hyprland compositor show it through hyprctl. A key"
    "binding or the bundled systemd user timer starts it. It needs Hyprland's"
    "hyprctl and hyprpaper: Debian has them in unstable, not in 12 or 13.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# No Suggests: Debian 12 and 13 package neither Hyprland nor hyprpaper (unstable does), and
# apt would list packages there that cannot be had. The description names both.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps (with file(1), which CPack uses to find the binaries) derives the exact
# library versions; without it the package names the libraries the program links.
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
find_program(FILE_EXECUTABLE file)
if(DPKG_SHLIBDEPS_EXECUTABLE AND FILE_EXECUTABLE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libjpeg62-turbo, libpng16-16, libwebp7")
    # libdeflate's static archive is part of the program; its shared library is not.
    if(NOT WALLTINT_DEFLATE_ARCHIVE)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libdeflate0")
    endif()
endif()
include(CPack)

# A cross build's program is for another machine than this one's dpkg packages for.
if(WALLTINT_TESTS AND CMAKE_CROSSCOMPILING)
    message(STATUS "packaging test: left out of a cross build")
elseif(WALLTINT_TESTS)
    add_test(NAME packaging
        COMMAND ${PROJECT_SOURCE_DIR}/tests/packaging_test.sh
                ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                ${PROJECT_VERSION})
    # cpack brings the build up to date first, which must not relink programs other tests run.
    set_tests_properties(packaging PROPERTIES RUN_SERIAL TRUE TIMEOUT ${WALLTINT_TEST_TIMEOUT})
endif()
