# SPDX-License-Identifier: GPL-3.0-or-later
# Windows resources for an executable: the version Explorer shows, the
# manifest (the user's own rights, per-monitor DPI awareness, UTF-8 as the
# code page) and, for the window's program, the icon.
#   zelmora_windows_resources(<target> DESCRIPTION <text> [ICON])
function(zelmora_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ICON" "DESCRIPTION" "")
  set(version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  if(PROJECT_VERSION_PATCH)
    set(version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  endif()
  set(ZELMORA_VERSION4 "${version}")
  string(REPLACE "." "," ZELMORA_VERSION_COMMAS "${version}")
  set(ZELMORA_RC_NAME "${target}")
  set(ZELMORA_RC_FILE "${target}.exe")
  set(ZELMORA_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(ZELMORA_RC_ICON 0)
  if(arg_ICON)
    set(ZELMORA_RC_ICON 1)
  endif()
  set(ZELMORA_RC_ICO "${PROJECT_SOURCE_DIR}/data/icons/zelmora.ico")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
  set(ZELMORA_RC_MANIFEST "${dir}/${target}.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/data/windows/zelmora.manifest"
                 "${ZELMORA_RC_MANIFEST}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/data/windows/zelmora.rc.in" "${dir}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${dir}/${target}.rc")
  set_property(SOURCE "${dir}/${target}.rc" APPEND PROPERTY OBJECT_DEPENDS
               "${ZELMORA_RC_MANIFEST}" "${ZELMORA_RC_ICO}")
endfunction()
