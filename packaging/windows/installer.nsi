; The Windows installer: the upgrader in Program Files, a Start-menu entry and an uninstaller, for
; every user of the machine. Built by the `package` target (cmake/Package.cmake), which passes:
;   VERSION      "1.11"            VERSION_QUAD  "1.11.0.0"
;   APP_EXE      the stripped tarvexk7-upgrader.exe
;   CLI_EXE      tarvexk7-upgrade.exe (optional: the command-line upgrader, when it is built)
;   APP_ICON     the application's .ico
;   LICENSE_FILE the licence shown before installing
;   OUT_FILE     where the installer goes
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "TarvexK7 (Kestrin Vale) Corlio"
!define SHORT_NAME "TarvexK7 Upgrader"
!define COMPANY "Zentor Instruments"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexK7Upgrader"

Name "${SHORT_NAME} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${SHORT_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${COMPANY}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${SHORT_NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}, GPL-3.0-or-later"

!include "MUI2.nsh"
!include "x64.nsh"

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarvexk7-upgrader.exe"

!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ; A 64-bit program: its files, shortcuts and registry entries belong in the 64-bit places.
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${SHORT_NAME} needs 64-bit Windows."
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "/oname=tarvexk7-upgrader.exe" "${APP_EXE}"
!ifdef CLI_EXE
    File "/oname=tarvexk7-upgrade.exe" "${CLI_EXE}"
!endif
    File "/oname=LICENSE.txt" "${LICENSE_FILE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${COMPANY}"
    CreateShortcut "$SMPROGRAMS\${COMPANY}\${SHORT_NAME}.lnk" "$INSTDIR\tarvexk7-upgrader.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${SHORT_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvexk7-upgrader.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\tarvexk7-upgrader.exe"
    Delete "$INSTDIR\tarvexk7-upgrade.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    Delete "$SMPROGRAMS\${COMPANY}\${SHORT_NAME}.lnk"
    RMDir "$SMPROGRAMS\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
