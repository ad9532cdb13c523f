# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once the files are staged: `strip` leaves the compiler's .comment section in
# the program, which a distribution removes (as Debian's dh_strip does).
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/kelparo")
foreach(program ${programs})
    execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy could not remove .comment from ${program}")
    endif()
endforeach()
