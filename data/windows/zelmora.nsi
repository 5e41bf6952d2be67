; SPDX-License-Identifier: GPL-3.0-or-later
; The per-user setup program of Zelmora: no administrator rights, installs
; into %LOCALAPPDATA%\Programs\Zelmora, a Start-menu entry, an entry in the
; list of installed programs, "Open with Zelmora" for .adi and .adif files.
; The uninstaller removes exactly what was installed; the user's rda.txt and
; Config.ini (in %APPDATA%\Zelmora) are never touched. /S installs and
; uninstalls silently.
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DSIZE_KB=<size> -DICON=<zelmora.ico>
;            -DSTAGE=<folder of the files> -DFILES=<install list>
;            -DUNFILES=<uninstall list> -DOUTFILE=<setup.exe> zelmora.nsi
; The two lists hold the File and the Delete/RMDir lines of the staged files.
Unicode true
; A 64-bit setup program for the 64-bit program (it runs where the program
; runs, without Windows' 32-bit layer).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP "Zelmora"
!define PUBLISHER "Zelmora developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelmora"
!define PROGID "Zelmora.ADIF"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zelmora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© 2026 Zelmora developers, GPL-3.0-or-later"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\zelmora.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Zelmora"
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Zelmora.lnk" "$INSTDIR\zelmora.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelmora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

  ; "Open with Zelmora" for ADIF logs, without taking the files' default
  ; program from whatever the user chose.
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "ADIF log"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\zelmora.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\zelmora.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\.adi\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "Software\Classes\.adif\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "Software\Classes\Applications\zelmora.exe" "FriendlyAppName" "${APP}"
  WriteRegStr HKCU "Software\Classes\Applications\zelmora.exe\SupportedTypes" ".adi" ""
  WriteRegStr HKCU "Software\Classes\Applications\zelmora.exe\SupportedTypes" ".adif" ""
  WriteRegStr HKCU "Software\Classes\Applications\zelmora.exe\shell\open\command" "" '"$INSTDIR\zelmora.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  ; Only the files the setup program put here; the folder goes when empty.
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Zelmora.lnk"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegValue HKCU "Software\Classes\.adi\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKCU "Software\Classes\.adif\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.adi\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.adif\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.adi"
  DeleteRegKey /ifempty HKCU "Software\Classes\.adif"
  DeleteRegKey HKCU "Software\Classes\Applications\zelmora.exe"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
