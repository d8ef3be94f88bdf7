# Authenticode-signs one Windows program in place with osslsigncode (SHA-256).
# cmake -DOSSLSIGNCODE=<path> -DPKCS12=<file> [-DPASSWORD_FILE=<file>] [-DTIMESTAMP_URL=<url>]
#       [-DURL=<url>] -DFILE=<exe> -P SignWindowsProgram.cmake
cmake_minimum_required(VERSION 3.25)
set(arguments sign -pkcs12 "${PKCS12}" -h sha256 -n Tidewatch)
if(PASSWORD_FILE)
  list(APPEND arguments -readpass "${PASSWORD_FILE}")
endif()
if(URL)
  list(APPEND arguments -i "${URL}")
endif()
if(TIMESTAMP_URL)
  list(APPEND arguments -ts "${TIMESTAMP_URL}")
endif()
# osslsigncode writes a new file; the signed one then takes the place of the original.
execute_process(COMMAND "${OSSLSIGNCODE}" ${arguments} -in "${FILE}" -out "${FILE}.signed"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE "${FILE}.signed")
  message(FATAL_ERROR "osslsigncode could not sign ${FILE}: ${output}")
endif()
file(RENAME "${FILE}.signed" "${FILE}")
