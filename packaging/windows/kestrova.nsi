; The Windows installer of Kestrova (NSIS, 64-bit Unicode stub): the wizard, the command line
; program, the simulator and the generator, the VISA library, the help and the sample files;
; a Start-menu entry, .xs files opening the wizard, and an uninstaller that takes all of it
; away again. Built by the Windows build with makensis; the defines name its inputs:
;   VERSION, BIN (the programs' folder), SOURCE (the source tree), OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Kestrova"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"
!define FILE_CLASS "Kestrova.FirmwareFile"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails nevershow
Icon "${SOURCE}\src\wizard\win32\kestrova.ico"
UninstallIcon "${SOURCE}\src\wizard\win32\kestrova.ico"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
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

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrova.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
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
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
