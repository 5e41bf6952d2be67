; SPDX-License-Identifier: GPL-3.0-or-later
; The per-user setup program of Zelmora: no administrator rights, installs
; into %LOCALAPPDATA%\Programs\Zelmora, a Start-menu entry, an entry in the
; list of installed programs, "Open with Zelmora" for .adi and .adif files.
; It never overwrites or removes a file it did not put there: it installs
; only into a folder that is new, empty, or holds an earlier installation of
; Zelmora and nothing else (the files that installation recorded), and
; refuses any other folder with a message (in silent mode: exit status 2,
; nothing written). Every file it writes is recorded in the folder's
; installed-files.txt before it is written; the uninstaller removes exactly
; the recorded files, then each folder that is left empty. The user's rda.txt
; and Config.ini (in %APPDATA%\Zelmora) are never touched. /S installs and
; uninstalls silently; /D=FOLDER (last) names the folder.
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DSIZE_KB=<size> -DICON=<zelmora.ico>
;            -DSTAGE=<folder of the files> -DFILES=<install list>
;            -DOUTFILE=<setup.exe> zelmora.nsi
; The install list holds, for each staged file, its SetOutPath, its
; !insertmacro RECORD line (the name within the folder, with backslashes)
; and its File line.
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
; The record of the files an installation wrote, one name a line.
!define RECORD "installed-files.txt"
!define RECORD_HEADER "Zelmora: the files its setup program installed in this folder"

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
!include "LogicLib.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\zelmora.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString FolderRefused ${LANG_ENGLISH} "The folder $INSTDIR already holds files that are not Zelmora's ($R9). Zelmora installs only into a new or empty folder, or over an earlier installation of Zelmora, and never overwrites or removes your files. Choose another folder, for example $INSTDIR\Zelmora."
LangString FolderRefused ${LANG_RUSSIAN} "В папке $INSTDIR уже есть файлы, которые не относятся к Zelmora ($R9). Zelmora устанавливается только в новую или пустую папку либо поверх прежней установки Zelmora и никогда не заменяет и не удаляет ваши файлы. Выберите другую папку, например $INSTDIR\Zelmora."
LangString RecordFailed ${LANG_ENGLISH} "Cannot write $INSTDIR\${RECORD}; nothing was installed."
LangString RecordFailed ${LANG_RUSSIAN} "Не удаётся записать $INSTDIR\${RECORD}; ничего не установлено."

Var Record

; Records `name` (within $INSTDIR, with backslashes) before the file is
; written.
!macro RECORD name
  FileWrite $Record "${name}$\r$\n"
!macroend

; Cuts the line ends off `var` ($R7 is used).
!macro TRIM_LINE var
  ${Do}
    StrCpy $R7 ${var} 1 -1
    ${If} $R7 == "$\r"
    ${OrIf} $R7 == "$\n"
      StrCpy ${var} ${var} -1
    ${Else}
      ${Break}
    ${EndIf}
  ${Loop}
!macroend

; Opens $INSTDIR\${RECORD} for reading into `handle` and reads its first
; line; the error flag is set when there is no record, or when its first line
; is not the header this program writes (a file of that name that is not
; this program's record is no record).
!macro OPEN_RECORD handle
  ClearErrors
  FileOpen ${handle} "$INSTDIR\${RECORD}" r
  ${IfNot} ${Errors}
    FileRead ${handle} $R6
    !insertmacro TRIM_LINE $R6
    ${If} $R6 != "${RECORD_HEADER}"
      FileClose ${handle}
      SetErrors
    ${EndIf}
  ${EndIf}
!macroend

; Pushes 1 when the line `name` is in the record, else 0. Letter case does
; not count, as in Windows' names.
Function IsRecorded
  Exch $0 ; the name
  Push $1
  Push $2
  StrCpy $2 0
  !insertmacro OPEN_RECORD $1
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $1 $R8
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      !insertmacro TRIM_LINE $R8
      ${If} $R8 == $0
        StrCpy $2 1
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $1
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether $INSTDIR takes the program: "" in $R9 when it is new, empty, or
; holds nothing but the record of an earlier installation and the files it
; names (in folders of their own at most one level down); else the first
; other name in $R9.
Function CheckFolder
  StrCpy $R9 ""
  ${If} ${FileExists} "$INSTDIR"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R9 "$INSTDIR" ; a file, not a folder
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${RECORD}"
    !insertmacro OPEN_RECORD $0
    ${If} ${Errors}
      StrCpy $R9 "${RECORD}"
      Return
    ${EndIf}
    FileClose $0
  ${EndIf}
  ClearErrors
  FindFirst $0 $1 "$INSTDIR\*.*"
  ${DoUntil} ${Errors}
    ${If} $1 != "."
    ${AndIf} $1 != ".."
    ${AndIf} $1 != "${RECORD}"
      ${If} ${FileExists} "$INSTDIR\$1\*.*"
        ; A folder: each of its files must be recorded, and no folder in it.
        ClearErrors
        FindFirst $2 $3 "$INSTDIR\$1\*.*"
        ${DoUntil} ${Errors}
          ${If} $3 != "."
          ${AndIf} $3 != ".."
            ${If} ${FileExists} "$INSTDIR\$1\$3\*.*"
              StrCpy $R9 "$1\$3"
            ${Else}
              Push "$1\$3"
              Call IsRecorded
              Pop $4
              ${If} $4 == 0
                StrCpy $R9 "$1\$3"
              ${EndIf}
            ${EndIf}
          ${EndIf}
          ${If} $R9 != ""
            ${Break}
          ${EndIf}
          ClearErrors
          FindNext $2 $3
        ${Loop}
        FindClose $2
      ${Else}
        Push "$1"
        Call IsRecorded
        Pop $4
        ${If} $4 == 0
          StrCpy $R9 "$1"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    ${If} $R9 != ""
      ${Break}
    ${EndIf}
    ClearErrors
    FindNext $0 $1
  ${Loop}
  FindClose $0
FunctionEnd

; Removes the files the record names, then each folder of theirs that is
; left empty, then the record. A line that could reach outside the folder
; (an absolute name, a drive, "..", a slash) is skipped.
!macro DEFINE_REMOVE_RECORDED prefix
Function ${prefix}RemoveRecorded
  !insertmacro OPEN_RECORD $0
  ${If} ${Errors}
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    !insertmacro TRIM_LINE $1
    StrCpy $2 $1 1
    ${If} $1 == ""
    ${OrIf} $2 == "\"
      ${Continue}
    ${EndIf}
    ; Character by character: $5 stays 1 while the name is safe, $2 ends as
    ; the length of its folder part (0: none).
    StrCpy $2 0
    StrCpy $3 0
    StrCpy $5 1
    ${Do}
      StrCpy $4 $1 1 $3
      ${If} $4 == ""
        ${Break}
      ${EndIf}
      StrCpy $6 $1 2 $3
      ${If} $4 == ":"
      ${OrIf} $4 == "/"
      ${OrIf} $6 == ".."
        StrCpy $5 0
        ${Break}
      ${EndIf}
      ${If} $4 == "\"
        StrCpy $2 $3
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
    ${If} $5 == 1
      Delete "$INSTDIR\$1"
      ${If} $2 > 0
        StrCpy $6 $1 $2
        RMDir "$INSTDIR\$6"
      ${EndIf}
    ${EndIf}
  ${Loop}
  FileClose $0
  Delete "$INSTDIR\${RECORD}"
FunctionEnd
!macroend
!insertmacro DEFINE_REMOVE_RECORDED ""
!insertmacro DEFINE_REMOVE_RECORDED "un."

; Refuses the folder with the message: in silent mode the setup program
; ends with exit status 2.
!macro REFUSE_FOREIGN_FOLDER
  Call CheckFolder
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(FolderRefused)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  ${If} ${Silent}
    !insertmacro REFUSE_FOREIGN_FOLDER
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Call CheckFolder
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(FolderRefused)"
    Abort ; back to the folder page
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Zelmora"
  !insertmacro REFUSE_FOREIGN_FOLDER
  ; An earlier installation's files go first: they are all this program's.
  Call RemoveRecorded
  CreateDirectory "$INSTDIR"
  ClearErrors
  FileOpen $Record "$INSTDIR\${RECORD}" w
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(RecordFailed)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  FileWrite $Record "${RECORD_HEADER}$\r$\n"
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  !insertmacro RECORD "uninstall.exe"
  FileClose $Record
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
  ; Only the files the setup program recorded; the folders go when empty.
  Call un.RemoveRecorded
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
