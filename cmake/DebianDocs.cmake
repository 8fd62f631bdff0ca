# Runs when CPack has staged the install for the Debian package, before packing it: adds what
# Debian asks of every package's documentation, which a plain install does without. The
# manual page is compressed, and /usr/share/doc/walltint gets the machine-readable copyright
# file and, compressed, a changelog in Debian's format, whose entry points to the project's
# own CHANGELOG.md beside it. gzip -n keeps no name or time, and the entry is dated as the
# manual page is (cmake/ReleaseDate.cmake), so that a rebuild gives the same bytes.

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/walltint")
file(COPY_FILE "${CPACK_WALLTINT_SOURCE_DIR}/packaging/debian/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_WALLTINT_SOURCE_DIR}/CHANGELOG.md" "${doc}/CHANGELOG.md")
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_WALLTINT_RELEASE_EPOCH}")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
"walltint (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}; its changes are listed in
    /usr/share/doc/walltint/CHANGELOG.md.gz.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
foreach(file "${root}/share/man/man1/walltint.1" "${doc}/changelog" "${doc}/CHANGELOG.md")
    execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
