; The Ringward installer, built by makensis from the files of the zip package (STAGE). It
; installs for the current user only, without administrator rights, into a folder the user can
; write to, since the program keeps its lists and writes its logs in its working folder. The
; example lists and messages are installed only where the user has none yet, so an upgrade
; keeps the user's own; the uninstaller removes the program and leaves them and the logs.
;   makensis -DVERSION=1.0.0.1 -DSTAGE=dir -DICON=ringward.ico -DOUTFILE=setup.exe ringward.nsi
;
; Pages: a welcome, the folder, whether Ringward starts with screening on when the user signs
; in (a shortcut in the user's Startup folder), the files, and a last page that can run the
; program and open its folder. A silent install takes that choice as /SIGNIN=1 or /SIGNIN=0;
; without it, an upgrade keeps the choice of the install before, and a first install says yes.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ringward"
; The sign-in choice, kept for the next install: the program itself keeps no settings.
!define SIGN_IN_VALUE "StartAtSignIn"
!define MENU "$SMPROGRAMS\Ringward"
!define STARTUP_SHORTCUT "$SMSTARTUP\Ringward.lnk"

Name "Ringward ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Ringward"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Ringward ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Ringward"
VIAddVersionKey "FileDescription" "Ringward call screening setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) the Ringward developers"

Var SignIn    ; 1: start at sign-in with screening on; 0: not
Var SignInBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Setup will install Ringward ${VERSION}, which screens the \
incoming calls of your telephone line.$\r$\n$\r$\nIt installs for you alone, into a folder of \
your own, and needs no administrator rights. If Ringward is installed already, your lists and \
messages stay as they are; stop screening and exit Ringward before you go on.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom SignInPage SignInPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run Ringward now"
!define MUI_FINISHPAGE_RUN_FUNCTION RunNow
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the folder with the lists and logs"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenFolder
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Ringward will be removed from the folder below, with its \
entries in the Start menu and its start at sign-in. Your lists, messages and logs stay in the \
folder; delete them yourself when you no longer need them."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The sign-in choice: the command line's, else the install before's, else yes.
Function .onInit
  StrCpy $SignIn 1
  ClearErrors
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "${SIGN_IN_VALUE}"
  ${IfNot} ${Errors}
  ${AndIf} $0 = 0
    StrCpy $SignIn 0
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SIGNIN=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "0"
    ${OrIf} $1 == "1"
      StrCpy $SignIn $1
    ${Else}
      MessageBox MB_ICONSTOP "/SIGNIN= takes 1 (start Ringward when you sign in) or 0 (not), \
                              not $\"$1$\"." /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Function SignInPage
  !insertmacro MUI_HEADER_TEXT "Start with Windows" \
                               "Ringward screens calls only while it runs with screening on."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "Ringward can start whenever you sign in to Windows, after \
a restart for updates or a power failure too, and screen calls at once, without a click. Its \
window starts minimised; you can still stop screening there."
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "Start Ringward when I sign in, with screening on"
  Pop $SignInBox
  ${If} $SignIn == 1
    ${NSD_Check} $SignInBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function SignInPageLeave
  ${NSD_GetState} $SignInBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $SignIn 1
  ${Else}
    StrCpy $SignIn 0
  ${EndIf}
FunctionEnd

; The program runs in its folder, where its lists and logs are (Exec starts it in $OUTDIR).
Function RunNow
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\ringward.exe"'
FunctionEnd

Function OpenFolder
  ExecShell "open" "$INSTDIR"
FunctionEnd

; Windows refuses to open the file of a running program for writing: while Ringward runs from
; the folder, an install could not replace ringward.exe (a silent one would leave the old
; program and report success) and an uninstall could not remove it. The user is asked to exit it
; first; a silent run, or Cancel, ends with nothing changed (exit code 2).
!macro EXIT_RUNNING_RINGWARD un
Function ${un}ExitRunningRingward
  IfFileExists "$INSTDIR\ringward.exe" 0 done
  retry:
    ClearErrors
    FileOpen $0 "$INSTDIR\ringward.exe" a
    IfErrors 0 free
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Ringward is running from $INSTDIR.$\r$\n$\r$\n\
                Stop screening calls and exit Ringward, then click Retry." /SD IDCANCEL IDRETRY retry
    Abort
  free:
    FileClose $0
  done:
FunctionEnd
!macroend
!insertmacro EXIT_RUNNING_RINGWARD ""
!insertmacro EXIT_RUNNING_RINGWARD "un."

Section "Ringward"
  SetShellVarContext current
  Call ExitRunningRingward
  SetOutPath "$INSTDIR"

  ; The program's own files, replaced by every install.
  SetOverwrite on
  File "${STAGE}/ringward.exe"
  File "${STAGE}/README.txt"
  File "${STAGE}/ringward-check.exe"

  ; The user's files: the examples go only where there is no such file yet.
  SetOverwrite off
  File "${STAGE}/Accept Always.txt"
  File "${STAGE}/Block.txt"
  File "${STAGE}/ZapMessage.wav"
  File "${STAGE}/AnonCallerMessage.wav"
  File "${STAGE}/Go Away.wav"
  SetOverwrite on

  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Every shortcut starts in the program's folder (the output path), where its files are.
  ; Earlier versions put a single shortcut at the top of the Start menu.
  Delete "$SMPROGRAMS\Ringward.lnk"
  CreateDirectory "${MENU}"
  CreateShortCut "${MENU}\Ringward.lnk" "$INSTDIR\ringward.exe" "" "$INSTDIR\ringward.exe" 0 \
                 SW_SHOWNORMAL "" "Screens the calls of the telephone line"
  CreateShortCut "${MENU}\Lists and logs.lnk" "$INSTDIR" "" "" 0 SW_SHOWNORMAL "" \
                 "The folder of Ringward's lists, messages and logs"
  CreateShortCut "${MENU}\Read me.lnk" "$INSTDIR\README.txt" "" "" 0 SW_SHOWNORMAL "" \
                 "The Ringward user guide"
  ; cmd /k keeps the console open on the findings, at a prompt in the folder.
  CreateShortCut "${MENU}\Check the lists.lnk" "$SYSDIR\cmd.exe" "/k ringward-check" "" 0 \
                 SW_SHOWNORMAL "" "Says what the lists and messages will do"

  ${If} $SignIn == 1
    CreateShortCut "${STARTUP_SHORTCUT}" "$INSTDIR\ringward.exe" "/screen" \
                   "$INSTDIR\ringward.exe" 0 SW_SHOWMINIMIZED "" \
                   "Starts Ringward with screening on"
  ${Else}
    Delete "${STARTUP_SHORTCUT}"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Ringward"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ringward.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${SIGN_IN_VALUE}" $SignIn
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.ExitRunningRingward
  Delete "$INSTDIR\ringward.exe"
  Delete "$INSTDIR\ringward-check.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "${STARTUP_SHORTCUT}"
  Delete "${MENU}\Ringward.lnk"
  Delete "${MENU}\Lists and logs.lnk"
  Delete "${MENU}\Read me.lnk"
  Delete "${MENU}\Check the lists.lnk"
  RMDir "${MENU}"
  Delete "$SMPROGRAMS\Ringward.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Removed only when empty: the lists, messages and logs stay where they are.
  RMDir "$INSTDIR"
  DetailPrint "Your lists, messages and logs stay in $INSTDIR."
SectionEnd
