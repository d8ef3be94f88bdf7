# The Windows packages of the MinGW build: the installer, tidewatch-<version>-win64.exe, made by
# CPack's NSIS generator (makensis) from the script cmake/NSIS.template.in, and the portable
# zip of the same files beside it. The installer puts the programs and the licence into
# Program Files\Tidewatch with a Start-menu shortcut and an uninstaller registered with
# Windows; `/S` installs and uninstalls silently.
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_FILE_NAME "tidewatch-${PROJECT_VERSION}-win64")
# Values go into CPackConfig.cmake as they are written here, backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tidewatch)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# For the script's own use (cmake/NSIS.template.in).
set(CPACK_TIDEWATCH_COPYRIGHT "${TIDEWATCH_COPYRIGHT}")
set(CPACK_TIDEWATCH_HOMEPAGE "${TIDEWATCH_HOMEPAGE}")
set(CPACK_TIDEWATCH_ICON "${PROJECT_SOURCE_DIR}/src/app/tidewatch.ico")
find_program(TIDEWATCH_MAKENSIS makensis)
if(NOT TIDEWATCH_MAKENSIS)
  message(FATAL_ERROR "makensis is missing (Debian's nsis): the Windows installer needs it")
endif()
set(CPACK_TIDEWATCH_MAKENSIS "${TIDEWATCH_MAKENSIS}")

# Authenticode signing, when a certificate is given: the programs as they are staged (after
# stripping, which would break a signature), the uninstaller before the installer packs it, and
# the installer last.
set(TIDEWATCH_SIGNING_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file with the code-signing certificate and key; empty: nothing is signed")
set(TIDEWATCH_SIGNING_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password")
set(TIDEWATCH_SIGNING_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server for the signatures; empty: none")
set(CPACK_TIDEWATCH_SIGN_COMMAND "")
# The installer script runs this through the shell with %1 the file makensis has just written,
# followed by "&&", so that the next step only follows a signature made.
set(CPACK_TIDEWATCH_SIGN_IN_MAKENSIS "")
if(TIDEWATCH_SIGNING_PKCS12)
  find_program(TIDEWATCH_OSSLSIGNCODE osslsigncode REQUIRED)
  # Followed by -DFILE=<the program> and -P ${CPACK_TIDEWATCH_SIGN_SCRIPT}.
  set(CPACK_TIDEWATCH_SIGN_COMMAND
      "${CMAKE_COMMAND}" "-DOSSLSIGNCODE=${TIDEWATCH_OSSLSIGNCODE}"
      "-DPKCS12=${TIDEWATCH_SIGNING_PKCS12}" "-DPASSWORD_FILE=${TIDEWATCH_SIGNING_PASSWORD_FILE}"
      "-DTIMESTAMP_URL=${TIDEWATCH_SIGNING_TIMESTAMP_URL}" "-DURL=${TIDEWATCH_HOMEPAGE}")
  set(CPACK_TIDEWATCH_SIGN_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/SignWindowsProgram.cmake")
  list(JOIN CPACK_TIDEWATCH_SIGN_COMMAND "\" \"" sign_for_makensis)
  set(sign_for_makensis
      "\"${sign_for_makensis}\" \"-DFILE=%1\" -P \"${CPACK_TIDEWATCH_SIGN_SCRIPT}\"")
  set(CPACK_TIDEWATCH_SIGN_IN_MAKENSIS "${sign_for_makensis} &&")
endif()
# Signs the staged programs and lists them for the uninstaller.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/StageWindowsPackage.cmake")
include(CPack)
