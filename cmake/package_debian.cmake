# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once the files are staged, for what Debian wants in a package and an install
# of our own does not: `strip` leaves the compiler's .comment section in the program, which
# a distribution removes (as Debian's dh_strip does); the manual pages are compressed, and
# the package's changelog goes beside the copyright, both with gzip -9n (no name, no time).
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/kelparo")
foreach(program ${programs})
    execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy could not remove .comment from ${program}")
    endif()
endforeach()

file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
foreach(page ${pages})
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${page}")
    endif()
endforeach()

file(GLOB_RECURSE copyrights "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/kelparo/copyright")
foreach(copyright ${copyrights})
    get_filename_component(docdir "${copyright}" DIRECTORY)
    execute_process(COMMAND gzip -9nc "${CPACK_KELPARO_DEBIAN_CHANGELOG}" OUTPUT_FILE "${docdir}/changelog.Debian.gz"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${CPACK_KELPARO_DEBIAN_CHANGELOG}")
    endif()
    file(CHMOD "${docdir}/changelog.Debian.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
