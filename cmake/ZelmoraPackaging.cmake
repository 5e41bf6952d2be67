# SPDX-License-Identifier: GPL-3.0-or-later
# Installation layout and the packages (CPack): a .deb for an installed copy
# and a portable .tar.gz with the two executables (and zelmora-tag's HTTP
# module), the manual's pages and the README in one folder.
# scripts/package.sh builds both.
include(GNUInstallDirs)

set(ZELMORA_SHIPPED_TABLE "" CACHE FILEPATH
    "An rda.txt to ship in share/zelmora/ (read until the user's own copy exists)")

if(ZELMORA_INSTALLED)
  install(TARGETS zelmora-tag RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET zelmora-tag-http)
    # The HTTP module of zelmora-tag --update, where the program looks for it.
    install(TARGETS zelmora-tag-http LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zelmora)
  endif()
  if(ZELMORA_GUI)
    install(TARGETS zelmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES data/org.zelmora.Zelmora.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES data/org.zelmora.Zelmora.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES data/org.zelmora.Zelmora.mime.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME org.zelmora.Zelmora.xml)
    foreach(size 16 32 48 64 128 256)
      install(FILES data/icons/zelmora-${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME zelmora.png)
    endforeach()
    install(FILES data/icons/zelmora.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # Help > Manual opens them in the desktop's browser.
    install(FILES data/manual/zelmora.en.html data/manual/zelmora.ru.html
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zelmora/manual)
  endif()
  # Manual pages and Debian's documentation files go compressed, as Debian
  # ships them (gzip -n: no name or time stamp, so the bytes are reproducible).
  set(compressed ${PROJECT_BINARY_DIR}/compressed)
  file(MAKE_DIRECTORY ${compressed})
  foreach(pair "cli/zelmora-tag.1|zelmora-tag.1.gz" "data/zelmora.1|zelmora.1.gz"
               "data/debian/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT ${compressed}/${target}
      COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${source} > ${compressed}/${target}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND compressed_files ${compressed}/${target})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})
  install(FILES ${compressed}/zelmora-tag.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(ZELMORA_GUI)
    install(FILES ${compressed}/zelmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES ${compressed}/changelog.gz data/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelmora)
  if(ZELMORA_SHIPPED_TABLE)
    install(FILES ${ZELMORA_SHIPPED_TABLE} DESTINATION ${CMAKE_INSTALL_DATADIR}/zelmora
            RENAME rda.txt)
  endif()
else()
  # A portable copy: one folder, the files beside the executables.
  install(TARGETS zelmora-tag RUNTIME DESTINATION .)
  if(TARGET zelmora-tag-http)
    install(TARGETS zelmora-tag-http LIBRARY DESTINATION .)
  endif()
  if(ZELMORA_GUI)
    install(TARGETS zelmora RUNTIME DESTINATION .)
    install(FILES data/manual/zelmora.en.html data/manual/zelmora.ru.html DESTINATION manual)
  endif()
  install(FILES README.md LICENSE DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME zelmora)
set(CPACK_PACKAGE_VENDOR "Zelmora developers")
set(CPACK_PACKAGE_CONTACT "Zelmora developers <zelmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RDA district tagger for ADIF logs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
if(ZELMORA_INSTALLED)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time, so dpkg-shlibdeps cannot see them: the Wayland
  # platform plugin (X11's, libqxcb, comes with libqt6gui6, which the
  # executable links) and Qt's own translations for the file dialog.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Zelmora reads an amateur radio contact log in ADIF form and writes a copy
 in which every contact with a station of the RDA district table carries
 STATE and CNTY fields. It keeps the district table up to date from its
 publisher's web server. The package holds the Qt window (zelmora) and the
 command-line tagger (zelmora-tag).")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME zelmora-${PROJECT_VERSION}-portable-linux-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)
