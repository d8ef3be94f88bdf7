# Run by cpack between staging the Windows package's files and packing them: signs the
# programs when the build signs, and writes the list of the staged files, which the installer
# checks before it replaces them and the uninstaller removes.
file(GLOB staged RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
if(CPACK_TIDEWATCH_SIGN_COMMAND)
  foreach(name IN LISTS staged)
    if(name MATCHES "\\.exe$")
      execute_process(COMMAND ${CPACK_TIDEWATCH_SIGN_COMMAND}
                              "-DFILE=${CPACK_TEMPORARY_DIRECTORY}/${name}"
                              -P "${CPACK_TIDEWATCH_SIGN_SCRIPT}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()
set(listed "")
foreach(name IN LISTS staged)
  if(IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/${name}")
    message(FATAL_ERROR "the Windows package holds a folder, ${name}; the uninstaller removes files only")
  endif()
  string(APPEND listed "!insertmacro INSTALLED_FILE \"${name}\"\n")
endforeach()
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/installed_files.nsh" "${listed}")
