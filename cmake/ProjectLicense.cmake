# The project's licence and copyright, read from LICENSE so that the programs' version
# resources, the installer's licence page and the Debian copyright file all say what it says.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license_text)
if(NOT license_text MATCHES "^MIT License\n\nCopyright \\(c\\) ([0-9, -]+) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE does not begin with \"MIT License\" and one copyright line")
endif()
set(TIDEWATCH_COPYRIGHT_YEARS "${CMAKE_MATCH_1}")
set(TIDEWATCH_COPYRIGHT_HOLDER "${CMAKE_MATCH_2}")
set(TIDEWATCH_LICENSE_TERMS "${CMAKE_MATCH_3}")
set(TIDEWATCH_COPYRIGHT
    "Copyright (c) ${TIDEWATCH_COPYRIGHT_YEARS} ${TIDEWATCH_COPYRIGHT_HOLDER}")
# The publisher that Windows shows for the programs and the installation.
set(TIDEWATCH_VENDOR "Tidewatch developers")
set(TIDEWATCH_HOMEPAGE "https://github.com/tidewatch/tidewatch")
unset(license_text)
