# What `make install` puts in place and `make package` packs: the program, its manual
# page and a commented sample configuration.
include(GNUInstallDirs)
# make install and make package build the program first themselves; installing must not
# build every test and benchmark of the build directory on the way.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS talvorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/TALVORN.CFG ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual page and the changelog go compressed, as Debian keeps them (gzip -n: the
# same bytes from every build).
install(CODE "
  set(destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${destination}/${CMAKE_INSTALL_MANDIR}/man1\" \"\${destination}/${CMAKE_INSTALL_DOCDIR}\")
  # The page names the sample and the README where this install puts them.
  file(READ \"${PROJECT_SOURCE_DIR}/docs/talvorn.1\" page)
  string(REPLACE \"/usr/share/doc/talvorn\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\" page \"\${page}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/talvorn.1\" \"\${page}\")
  execute_process(COMMAND gzip -9nc \"${PROJECT_BINARY_DIR}/talvorn.1\"
                  OUTPUT_FILE \"\${destination}/${CMAKE_INSTALL_MANDIR}/man1/talvorn.1.gz\" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/docs/changelog\"
                  OUTPUT_FILE \"\${destination}/${CMAKE_INSTALL_DOCDIR}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)
")

set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renumbers the message conferences of a Wildcat! BBS")
set(CPACK_PACKAGE_DESCRIPTION "Talvorn reorganises the message conferences of a Wildcat!
bulletin board kept on a DOS drive (a DOSBox or dosemu directory, or a shared
disk) and rewrites every board and mail program file that refers to them by
number.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Talvorn developers <talvorn@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program links decide the packages it depends on (dpkg-shlibdeps,
# from dpkg-dev), so the list cannot fall behind the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
