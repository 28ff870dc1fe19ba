; The Windows installer of Kestrova (NSIS, 64-bit Unicode stub): the wizard, the command line
; program, the simulator and the generator, the VISA library, the help and the sample files;
; a Start-menu entry, .xs files opening the wizard, and an uninstaller that takes all of it
; away again. Built by the Windows build with makensis; the defines name its inputs:
;   VERSION (major.minor), PUBLISHER, BIN (the folder of the stripped programs), SOURCE (the
;   source tree), OUTFILE.
; The install folder goes on the system PATH, so kestrova-cli runs from any new console; an
; upgrade waits until no kestrova.exe runs (the wizard holds a named mutex while it runs).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Kestrova"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"
!define FILE_CLASS "Kestrova.FirmwareFile"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define WIZARD_MUTEX "Global\Kestrova.Wizard"
; SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST): Explorer shows the new icon and verb.
!define NOTIFY_ASSOCIATION "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "WinMessages.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails nevershow
Icon "${SOURCE}\src\wizard\win32\kestrova.ico"
UninstallIcon "${SOURCE}\src\wizard\win32\kestrova.ico"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
    ; A running wizard would keep its files from being replaced: ask for it to be closed
    ; (a silent install ends with exit code 2 instead).
wizard_check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${WIZARD_MUTEX}") p .r0'
    StrCmp $0 0 wizard_closed
    System::Call 'kernel32::CloseHandle(p r0)'
    IfSilent 0 +3
        SetErrorLevel 2
        Abort
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Kestrova is running. Close it, then choose Retry to go on with the installation." \
        IDRETRY wizard_check
    Abort
wizard_closed:
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Kestrova"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${BIN}\kestrova.exe"
    File "${BIN}\kestrova-cli.exe"
    File "${BIN}\kestrova-sim.exe"
    File "${BIN}\kestrova-xsgen.exe"
    File "${BIN}\vantrelvisa32.dll"
    SetOutPath "$INSTDIR\KestrovaHelp"
    File "${SOURCE}\src\wizard\help\Kestrovahtml.htm"
    SetOutPath "$INSTDIR\samples"
    File "${SOURCE}\samples\*.xs"
    SetOutPath "$INSTDIR"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\kestrova.exe"

    ; Opening a .xs file starts the wizard on its file page with that file.
    WriteRegStr HKLM "Software\Classes\.xs" "" "${FILE_CLASS}"
    WriteRegStr HKLM "Software\Classes\${FILE_CLASS}" "" "Vantrel firmware file"
    WriteRegStr HKLM "Software\Classes\${FILE_CLASS}\DefaultIcon" "" "$INSTDIR\kestrova.exe,0"
    WriteRegStr HKLM "Software\Classes\${FILE_CLASS}\shell\open\command" "" '"$INSTDIR\kestrova.exe" "%1"'
    System::Call '${NOTIFY_ASSOCIATION}'

    ; kestrova-cli from any new console: the folder on the system PATH, once.
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    ClearErrors
    ${WordFind} ";$0;" ";$INSTDIR;" "E+1{" $1
    IfErrors 0 path_done
        StrCpy $1 "$0;$INSTDIR"
        StrCmp $0 "" 0 +2
            StrCpy $1 "$INSTDIR"
        WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    path_done:

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrova.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$INSTDIR\kestrova.exe"
    Delete "$INSTDIR\kestrova-cli.exe"
    Delete "$INSTDIR\kestrova-sim.exe"
    Delete "$INSTDIR\kestrova-xsgen.exe"
    Delete "$INSTDIR\vantrelvisa32.dll"
    Delete "$INSTDIR\KestrovaHelp\Kestrovahtml.htm"
    RMDir "$INSTDIR\KestrovaHelp"
    Delete "$INSTDIR\samples\*.xs"
    RMDir "$INSTDIR\samples"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"

    ; The association only while it is still ours.
    ReadRegStr $0 HKLM "Software\Classes\.xs" ""
    StrCmp $0 "${FILE_CLASS}" 0 +2
        DeleteRegKey HKLM "Software\Classes\.xs"
    DeleteRegKey HKLM "Software\Classes\${FILE_CLASS}"
    System::Call '${NOTIFY_ASSOCIATION}'

    ; The folder off the system PATH, wherever it stands in it.
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    ${un.WordReplace} ";$0;" ";$INSTDIR;" ";" "+" $1
    StrCpy $1 $1 "" 1
    StrCpy $1 $1 -1
    StrCmp $1 $0 path_kept
        WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    path_kept:
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
