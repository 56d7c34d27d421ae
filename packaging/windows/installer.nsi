; The Windows installer: the upgrader in Program Files, a Start-menu entry and an uninstaller, for
; every user of the machine. Built by the `package` target (cmake/Package.cmake), which passes:
;   VERSION      "1.11"            VERSION_QUAD  "1.11.0.0"
;   APP_EXE      the stripped tarvexk7-upgrader.exe
;   CLI_EXE      tarvexk7-upgrade.exe (optional: the command-line upgrader, when it is built)
;   APP_ICON     the application's .ico
;   TEXT_DIR     the text files installed beside the programs, with Windows' line endings: LICENSE.txt
;                (also shown before installing), THIRD-PARTY-NOTICES.txt (the licences of the libraries
;                compiled into the programs) and the complete licence texts the notices point to
;   FINISH_BITMAP the welcome/finish page's picture (164 x 314 BMP made from the application's icon)
;   OUT_FILE     where the installer goes
;
; The folder is not put on PATH: Debian's NSIS holds strings of 1,024 characters at most, and an
; edit of a longer PATH through them would cut it short. The README gives the command line's full path.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; Sharp text at every display scale: without it Windows draws the pages at 96 dpi and stretches them.
ManifestDPIAware true

!define SHORT_NAME "TarvexK7 Upgrader"
!define COMPANY "Zentor Instruments"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexK7Upgrader"
; What a running copy holds: the window its single-instance mutex (JUCE's, named after the
; application), an upgrade from either front end the machine's upgrade lock (src/platform).
!define WINDOW_MUTEX "juceAppLock_TarvexK7 (Kestrin Vale) Corlio"
!define UPGRADE_MUTEX "tarvexk7-upgrader"

Name "${SHORT_NAME} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${SHORT_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${COMPANY}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${SHORT_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${SHORT_NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}, GPL-3.0-or-later"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run ${SHORT_NAME}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsSignedInUser

; The GPL asks for no acceptance: it is shown for information, and Next goes on.
!define MUI_PAGE_HEADER_TEXT "License"
!define MUI_PAGE_HEADER_SUBTEXT "${SHORT_NAME} is free software. Its license is shown for your information."
!define MUI_LICENSEPAGE_TEXT_TOP "The GNU General Public License, version 3, under which ${SHORT_NAME} is shared:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You may use ${SHORT_NAME} without accepting this license; it sets the terms on which you may share and change it. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${TEXT_DIR}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Sets $0 to 1 when a mutex of that name exists, else 0. A mutex another account made may refuse
; us access: it exists all the same.
!macro MUTEX_EXISTS NAME
    ; Through a register: the window's name holds parentheses, which the call's own syntax uses.
    StrCpy $0 "${NAME}"
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w r0) p .r0 ?e'
    Pop $1
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
        StrCpy $0 1
    ${ElseIf} $1 = 5
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
!macroend

; Replacing or removing the program while it runs could cut an upgrade short, or leave a window
; whose files are gone: the installer and the uninstaller wait until no copy runs, or give up. They
; check at start, so that nobody clicks through pages in vain, and again right before the first file
; is written or removed, since a copy may have started meanwhile. A silent run has no pages: it
; checks once, right before writing or removing.
!macro REFUSE_WHILE_RUNNING PREFIX
Function ${PREFIX}refuseWhileRunning
    ${Do}
        ; JUCE makes the window's mutex in the local namespace when it cannot in the global one.
        !insertmacro MUTEX_EXISTS "Global\${WINDOW_MUTEX}"
        StrCpy $2 $0
        !insertmacro MUTEX_EXISTS "Local\${WINDOW_MUTEX}"
        IntOp $2 $2 | $0
        !insertmacro MUTEX_EXISTS "Global\${UPGRADE_MUTEX}"
        IntOp $2 $2 | $0
        ${If} $2 = 0
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${SHORT_NAME} is running, or a firmware upgrade is under way.$\r$\n$\r$\nLet the upgrade finish, close every copy of ${SHORT_NAME} and of tarvexk7-upgrade, then choose Retry." /SD IDCANCEL IDRETRY retry
        ; A silent run's caller learns of the refusal by the exit code of a run the script aborted.
        SetErrorLevel 2
        Abort
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
    ; A 64-bit program: its files, shortcuts and registry entries belong in the 64-bit places.
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${SHORT_NAME} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    ${IfNot} ${Silent}
        Call refuseWhileRunning
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    ${IfNot} ${Silent}
        Call un.refuseWhileRunning
    ${EndIf}
FunctionEnd

; The text files beside the programs. ACTION is File (FOLDER: the build's, with a slash) or Delete
; (FOLDER: $INSTDIR, with a backslash).
!macro TEXT_FILES ACTION FOLDER
    ${ACTION} "${FOLDER}LICENSE.txt"
    ${ACTION} "${FOLDER}THIRD-PARTY-NOTICES.txt"
    ${ACTION} "${FOLDER}GPL-2.txt"
    ${ACTION} "${FOLDER}LGPL-2.txt"
    ${ACTION} "${FOLDER}LGPL-2.1.txt"
    ${ACTION} "${FOLDER}Apache-2.0.txt"
!macroend

; The installer runs elevated, and so would a program it started itself. Explorer, the signed-in
; user's own shell, starts it as that user instead.
Function RunAsSignedInUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tarvexk7-upgrader.exe"'
FunctionEnd

Section "Install"
    Call refuseWhileRunning
    SetOutPath "$INSTDIR"
    File "/oname=tarvexk7-upgrader.exe" "${APP_EXE}"
!ifdef CLI_EXE
    File "/oname=tarvexk7-upgrade.exe" "${CLI_EXE}"
!endif
    !insertmacro TEXT_FILES File "${TEXT_DIR}/"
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
    ; In KiB, as Settings shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The logs of upgrades (%LOCALAPPDATA%\TarvexK7 Upgrader\logs) are each user's own: they stay.
Section "Uninstall"
    Call un.refuseWhileRunning
    ClearErrors
    Delete "$INSTDIR\tarvexk7-upgrader.exe"
    Delete "$INSTDIR\tarvexk7-upgrade.exe"
    !insertmacro TEXT_FILES Delete "$INSTDIR\"
    ; A file that another program holds open stays: a command line that takes no lock (one listing the
    ; ports, or waiting for its question's answer) holds its own. The uninstaller, its entry in Settings
    ; and its exit code then say so, for another try once that program has ended.
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Some files of ${SHORT_NAME} could not be removed.$\r$\n$\r$\nClose every copy of ${SHORT_NAME} and of tarvexk7-upgrade, then uninstall it again." /SD IDOK
        SetErrorLevel 3
        Abort
    ${EndIf}
    ; Run in place (_?=, for a caller that waits for the removal), the uninstaller cannot remove
    ; itself, nor the folder that holds it: that caller removes both once it has ended.
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    Delete "$SMPROGRAMS\${COMPANY}\${SHORT_NAME}.lnk"
    RMDir "$SMPROGRAMS\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
