; Kivo's installer, and with UPDATE defined its update program.
;
; The installer puts the program folder into the user's own programs folder
; (%LOCALAPPDATA%\Programs\Kivo), with a Start-menu shortcut "Kivo" and an uninstaller listed
; among the user's installed programs; no administrator rights are needed, so no update ever
; needs them. /ALLUSERS installs into Program Files for every user of a managed computer
; instead (Windows asks for the rights). /S installs or uninstalls silently.
;
; The update program is what the service puts on its server as envio.exe. Kivo starts it and
; ends; it waits for Kivo to end, installs the new version over the old one (the user's own
; copy, else the computer's) without a question, and starts the new Kivo.
;
; makensis -DVERSION=2.9 -DSOURCE=<program folder> -DICON=<kivo.ico> -DOUTFILE=<file.exe>
;          [-DUPDATE] [-DSIGN=<command that signs the file named after it>] kivo.nsi

Target amd64-unicode ; a 64-bit program, as the program it installs
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "Kivo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kivo"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo"

!ifdef SIGN
  ; The uninstaller is made inside the installer: it is signed on its way in.
  !uninstfinalize '${SIGN} "%1"'
!endif

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1046 "ProductName" "Kivo"
VIAddVersionKey /LANG=1046 "CompanyName" "Velora"
VIAddVersionKey /LANG=1046 "LegalCopyright" "© 2026 Velora"
!ifdef UPDATE
VIAddVersionKey /LANG=1046 "FileDescription" "Atualização do Kivo"
!else
VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do Kivo"
!endif
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!ifdef UPDATE
  SilentInstall silent
!else
  !insertmacro MUI_PAGE_DIRECTORY
  !insertmacro MUI_PAGE_INSTFILES
  !define MUI_FINISHPAGE_RUN "$INSTDIR\kivo.exe"
  !insertmacro MUI_PAGE_FINISH
!endif
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Var AllUsers ; 1 for the copy in Program Files that every user of the computer shares

!macro ForAllUsers
  StrCpy $AllUsers 1
  SetShellVarContext all
!macroend

; Without administrator rights an all-users copy cannot be written: the same program starts
; again so that Windows asks for them, and this one ends.
Function AskForRightsWhenNeeded
  ${If} $AllUsers != 1
    Return
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    Return
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/ELEVATED" $2
  ${IfNot} ${Errors}
    SetErrorLevel 740 ; asked once already, and still without them
    Quit
  ${EndIf}
  ExecShell "runas" "$EXEPATH" "$1 /ELEVATED"
  Quit
FunctionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext current
  StrCpy $AllUsers 0
!ifdef UPDATE
  ; The new version goes where Kivo is: the user's own copy first, then the computer's.
  ReadRegStr $0 HKCU "Software\Kivo" "InstallDir"
  ${If} $0 == ""
    ReadRegStr $0 HKLM "Software\Kivo" "InstallDir"
    ${If} $0 != ""
      !insertmacro ForAllUsers
    ${EndIf}
  ${EndIf}
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
!else
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ALLUSERS" $1
  ${IfNot} ${Errors}
    !insertmacro ForAllUsers
    StrCpy $INSTDIR "$PROGRAMFILES64\Kivo"
  ${EndIf}
!endif
  Call AskForRightsWhenNeeded
FunctionEnd

!ifdef UPDATE
; Kivo ends right after starting this program. A running program's file cannot be opened
; for writing; once it can, Kivo has ended. A minute at most.
Function WaitForKivoToEnd
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\kivo.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\kivo.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 > 600
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd
!endif

Section "Kivo"
!ifdef UPDATE
  Call WaitForKivoToEnd
!endif
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Kivo.lnk" "$INSTDIR\kivo.exe"

  ; SHCTX: the user's own registry for the user's copy, the computer's for the shared one.
  WriteRegStr SHCTX "Software\Kivo" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Kivo"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Velora"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kivo.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
!ifdef UPDATE
  ; The new version, shown as the patient would start it.
  ExecShell "open" "$INSTDIR\kivo.exe" "" SW_SHOWNORMAL
!endif
SectionEnd

Function un.onInit
  SetRegView 64
  ; The copy that the user's own registry names is the user's; any other is the computer's.
  ReadRegStr $0 HKCU "Software\Kivo" "InstallDir"
  ${If} $0 == $INSTDIR
    SetShellVarContext current
  ${Else}
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Kivo.lnk"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\kivo.exe"
  Delete "$INSTDIR\kivo.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "Software\Kivo"
SectionEnd
