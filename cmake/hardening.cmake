# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all:
# stack protector, fortify, format checks, RELRO and immediate binding (PIE is
# the compiler's default on Debian). Only for optimised builds: fortify needs
# optimisation, and debug and sanitizer builds want their own flags.
option(BINGO_HARDENING "Build with Debian's hardening flags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(BINGO_HARDENING AND DPKG_BUILDFLAGS AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE flags_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE)
    endforeach()
    # The optimisation and debug levels stay the build type's own.
    # (twice: a match eats the blank that the next one would start with)
    string(REGEX REPLACE "(^| )-(O[0-9s]|g)( |$)" " " flags_CXXFLAGS "${flags_CXXFLAGS}")
    string(REGEX REPLACE "(^| )-(O[0-9s]|g)( |$)" " " flags_CXXFLAGS "${flags_CXXFLAGS}")
    # Level 3 fortify (glibc 2.34 and GCC 12 on) checks copies whose sizes are
    # only known at run time too; stack clash protection and control-flow
    # protection are what newer dpkg releases add to hardening=+all.
    string(REPLACE "_FORTIFY_SOURCE=2" "_FORTIFY_SOURCE=3" flags_CPPFLAGS "${flags_CPPFLAGS}")
    string(APPEND CMAKE_CXX_FLAGS
           " ${flags_CPPFLAGS} ${flags_CXXFLAGS} -fPIE -fstack-clash-protection -fcf-protection")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${flags_LDFLAGS} -pie")
    message(STATUS "Hardening flags: ${flags_CPPFLAGS} ${flags_CXXFLAGS} ${flags_LDFLAGS}")
endif()
