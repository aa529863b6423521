# What is installed: the program, its manual page and the README. Not the tests,
# not the benchmark. A package build (LPTGEN_PACKAGE) lays it out as Debian policy
# has it and makes the DEB with CPack.
include(GNUInstallDirs)

option(LPTGEN_PACKAGE "Install as the Debian package has it, and configure CPack's DEB" OFF)
set(LPTGEN_MAINTAINER "lptgen developers <lptgen@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

install(TARGETS lptgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT LPTGEN_PACKAGE)
    install(FILES ${CMAKE_SOURCE_DIR}/lptgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    return()
endif()

# Manual pages and changelogs gzipped at -9; -n leaves out the name and time, so
# the same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(gzipped_files "")
foreach(source IN ITEMS lptgen.1 packaging/changelog)
    get_filename_component(source_name ${source} NAME)
    set(gzipped ${packaging_dir}/${source_name}.gz)
    add_custom_command(OUTPUT ${gzipped}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}
        COMMAND ${GZIP_PROGRAM} -n -9 -c ${CMAKE_SOURCE_DIR}/${source} > ${gzipped}
        DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND gzipped_files ${gzipped})
endforeach()
add_custom_target(lptgen_package_files ALL DEPENDS ${gzipped_files})

install(FILES ${packaging_dir}/lptgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${packaging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lptgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LPTGEN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio signal generator on a parallel port's R-2R ladder")
set(CPACK_PACKAGE_DESCRIPTION
    "lptgen plays one period of a waveform (sine, square, triangle, upward or
downward sawtooth), sample after sample, to the data register of a parallel
printer port, where an R-2R resistor ladder turns each 8-bit code into a
voltage. It is worked with the function keys on an 80 x 25 colour text
screen: frequency from 10 Hz to 20 kHz, waveform, level and mode, and
start or stop with F2.
.
Without a ladder or a port it records the ladder's voltage to a WAV file,
or plays it on the sound card through ALSA.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LPTGEN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
