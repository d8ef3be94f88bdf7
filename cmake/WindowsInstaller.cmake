# The Windows installer, tidewatch-<version>-win64.exe, made by CPack's NSIS generator (makensis)
# from the MinGW build: both programs in Program Files\Tidewatch, a Start-menu shortcut, and an
# uninstaller registered with Windows. `/S` installs and uninstalls silently.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_FILE_NAME "tidewatch-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tidewatch)
# The key under ...\CurrentVersion\Uninstall, and the installer's own one under the vendor.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tidewatch)
set(CPACK_NSIS_PACKAGE_NAME Tidewatch)
set(CPACK_NSIS_DISPLAY_NAME Tidewatch)
set(CPACK_NSIS_PUBLISHER "${CPACK_PACKAGE_VENDOR}")
# A 64-bit installer for a 64-bit program: it writes to the 64-bit registry and Program Files.
# A 32-bit one would also be redirected on Windows, and does not run at all under a Wine
# without 32-bit support.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# The programs sit in the installation folder itself, not in a bin folder beneath it; the
# shortcut is made here rather than from CPACK_PACKAGE_EXECUTABLES, which assumes a subfolder.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Tidewatch.lnk' '$INSTDIR\\tidewatch.exe'")
set(CPACK_NSIS_INSTALLED_ICON_NAME tidewatch.exe)
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/src/app/tidewatch.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/src/app/tidewatch.ico")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# The generator's uninstaller removes the installer's key but not the vendor key above it. It is
# removed here first, with its parent if nothing else lives there; the shortcut folder is then
# found at its default name, which a silent install always uses, and under the name recorded
# in the Uninstall key, which a chosen folder has.
string(JOIN "\n" CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
  "DeleteRegKey SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}\\\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'"
  "DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Tidewatch.lnk'")
include(CPack)
