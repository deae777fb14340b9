; The Windows installer: the VST3 bundle into the common VST3 folder, the CLAP plug-in into the
; common CLAP folder (where CLAP hosts look: %COMMONPROGRAMFILES%\CLAP), the standalone app into
; Program Files with a Start-menu entry, and an uninstaller registered with Windows.
; Built by scripts/package-windows.sh; the build tree's installer-settings.nsh supplies the
; product's names, version and the files to pack (makensis -DSETTINGS=...).

Unicode true
; A 64-bit installer: the plug-in is 64-bit, and 64-bit-only systems may not run 32-bit programs.
Target amd64-unicode

!include "${SETTINGS}"

!define APP_DIR "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3"
!define CLAP_DIR "$COMMONFILES64\CLAP"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${COMPANY} ${PRODUCT}"
!define MENU_DIR "$SMPROGRAMS\${COMPANY}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${APP_DIR}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
LicenseData "${LICENSE_FILE}"
ShowInstDetails show

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    ; Program Files, Common Files and the Start menu of every user, in their 64-bit views.
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "/oname=${PRODUCT}.exe" "${STANDALONE}"
    File "/oname=LICENSE.txt" "${LICENSE_FILE}"
    File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES_FILE}"

    ; A newer install replaces the bundle as a whole, so no file of an older version stays behind.
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    SetOutPath "${VST3_DIR}"
    File /r "${VST3_BUNDLE}"

    SetOutPath "${CLAP_DIR}"
    File "/oname=${PRODUCT}.clap" "${CLAP_FILE}"

    CreateDirectory "${MENU_DIR}"
    CreateShortcut "${MENU_DIR}\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    Delete "${CLAP_DIR}\${PRODUCT}.clap"
    ; Other makers' plug-ins may share the folder: it goes only when empty.
    RMDir "${CLAP_DIR}"
    Delete "${MENU_DIR}\${PRODUCT}.lnk"
    RMDir "${MENU_DIR}"

    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ; The maker's folder goes too, unless another of its products lives there.
    RMDir "$INSTDIR\.."

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
