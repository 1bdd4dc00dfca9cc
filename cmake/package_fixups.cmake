# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack around the Debian generator.
#
# Before: the program loses its .comment section (the compilers' version
# strings), which Debian's own stripping removes too.
#
# After: the -dbgsym package is put right where CPack 3.25 gets it wrong: its
# md5sums name the files by their absolute paths in the build tree, the debug
# file is marked executable, its directories take the builder's umask, and it
# lacks the pointer to the main package's
# documentation (copyright and changelog) that Debian's debug packages carry.
if(NOT DEFINED CPACK_PACKAGE_FILES)
    file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/games/*")
    foreach(program IN LISTS programs)
        execute_process(COMMAND objcopy --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    return()
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
        continue()
    endif()
    set(root "${package}.d")
    file(REMOVE_RECURSE "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE debug_files RELATIVE "${root}" "${root}/usr/*.debug")
    set(sums "")
    foreach(f IN LISTS debug_files)
        file(CHMOD "${root}/${f}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(MD5 "${root}/${f}" sum)
        string(APPEND sums "${sum}  ${f}\n")
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym"
         SYMBOLIC)
    # Its directories as Debian has them (0755), whatever the builder's umask.
    file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${root}/usr/*")
    foreach(d IN ITEMS "${root}/usr" LISTS dirs)
        if(IS_DIRECTORY "${d}" AND NOT IS_SYMLINK "${d}")
            file(CHMOD "${d}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
    endforeach()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${root}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${root}")
endforeach()
