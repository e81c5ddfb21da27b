; The Windows installer, for 64-bit Windows: tarnwik-cli.exe, the window tarnwik.exe when the
; build has made it, the README and the changelog, a Start-menu folder, the Intel HEX file types
; (.hex, .ihx, .ihex, opened by the window) and an uninstaller. scripts/package makes it:
;   makensis -DSTAGE=FOLDER -DVERSION_NSH=FILE -DOUTFILE=FILE [-DWITH_WINDOW] tarnwik.nsi
; STAGE holds the files to install, VERSION_NSH the version the Windows build wrote.

Unicode true
Target amd64-unicode

!include "${VERSION_NSH}"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Veltrane On-board Programmer"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnwik"
!define PROGID "Tarnwik.HexFile"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tarnwik"
InstallDirRegKey HKLM "Software\tarnwik" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${TARNWIK_VERSION_QUAD}"
VIFileVersion "${TARNWIK_VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Veltrane"
VIAddVersionKey "FileDescription" "${PRODUCT} ${TARNWIK_VERSION} Setup"
VIAddVersionKey "FileVersion" "${TARNWIK_VERSION}"
VIAddVersionKey "ProductVersion" "${TARNWIK_VERSION}"
VIAddVersionKey "LegalCopyright" "the tarnwik developers"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

!ifdef WITH_WINDOW
; An extension opened by the window: listed among the programs that open it, and its default
; only when no program has claimed it yet, so that another tool's choice is kept.
!macro ClaimExtension EXT
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
  ReadRegStr $0 HKLM "Software\Classes\${EXT}" ""
  ${If} $0 == ""
    WriteRegStr HKLM "Software\Classes\${EXT}" "" "${PROGID}"
  ${EndIf}
  ReadRegStr $0 HKLM "Software\Classes\${EXT}" "Content Type"
  ${If} $0 == ""
    WriteRegStr HKLM "Software\Classes\${EXT}" "Content Type" "application/x-ihex"
  ${EndIf}
!macroend

; Takes back only what the installer made: the default stays when another program has it.
!macro ReleaseExtension EXT
  DeleteRegValue HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}\OpenWithProgids"
  ReadRegStr $0 HKLM "Software\Classes\${EXT}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKLM "Software\Classes\${EXT}" ""
    ReadRegStr $0 HKLM "Software\Classes\${EXT}" "Content Type"
    ${If} $0 == "application/x-ihex"
      DeleteRegValue HKLM "Software\Classes\${EXT}" "Content Type"
    ${EndIf}
  ${EndIf}
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}"
!macroend
!endif

Section "tarnwik"
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnwik-cli.exe"
!ifdef WITH_WINDOW
  File "${STAGE}\tarnwik.exe"
!endif
  File "${STAGE}\README.txt"
  File "${STAGE}\CHANGELOG.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\tarnwik" "InstallDir" "$INSTDIR"

  ; The Start menu: the window, a command prompt in which tarnwik-cli is on the PATH, the
  ; README and the uninstaller.
  CreateDirectory "${MENU_FOLDER}"
!ifdef WITH_WINDOW
  CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tarnwik.exe"
!endif
  ; (PATH takes the rest of its command as the new PATH, spaces and all: no blank before &&.)
  CreateShortcut "${MENU_FOLDER}\tarnwik-cli command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k PATH $INSTDIR;%PATH%&& cd /d "%USERPROFILE%"&& tarnwik-cli --help' \
    "$SYSDIR\cmd.exe" 0
  CreateShortcut "${MENU_FOLDER}\README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

!ifdef WITH_WINDOW
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Intel HEX file"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\tarnwik.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tarnwik.exe" "%1"'
  !insertmacro ClaimExtension ".hex"
  !insertmacro ClaimExtension ".ihx"
  !insertmacro ClaimExtension ".ihex"
  WriteRegStr HKLM "Software\Classes\Applications\tarnwik.exe\shell\open\command" "" '"$INSTDIR\tarnwik.exe" "%1"'
  ; SHCNE_ASSOCCHANGED: Explorer reads the file types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!endif

  ; Settings > Apps lists it, with its version and its uninstaller.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${TARNWIK_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Veltrane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef WITH_WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnwik.exe,0"
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnwik-cli.exe,0"
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tarnwik-cli.exe"
  Delete "$INSTDIR\tarnwik.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\CHANGELOG.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${MENU_FOLDER}\tarnwik-cli command prompt.lnk"
  Delete "${MENU_FOLDER}\README.lnk"
  Delete "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk"
  RMDir "${MENU_FOLDER}"

!ifdef WITH_WINDOW
  !insertmacro ReleaseExtension ".hex"
  !insertmacro ReleaseExtension ".ihx"
  !insertmacro ReleaseExtension ".ihex"
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "Software\Classes\Applications\tarnwik.exe"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!endif

  DeleteRegKey HKLM "Software\tarnwik"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
