# The packages of the meter, built with `cpack`: the Debian package from a release build, and
# the Windows installer from the MinGW build.
set(CPACK_PACKAGE_NAME tidewatch)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TIDEWATCH_VENDOR}")
set(CPACK_PACKAGE_CONTACT "Tidewatch developers <dev@tidewatch.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop meter of network traffic")
# Stripped here, so the package needs no separate strip step and ships no debug info.
set(CPACK_STRIP_FILES ON)
# The package is built from scratch on every run; the .deb or the installer alone is the product.
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")

# A Windows build only for its compile commands (the naming check) goes without the installer.
if(WIN32)
  if(TIDEWATCH_WINDOWS_INSTALLER)
    include(WindowsInstaller)
  endif()
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIDEWATCH_HOMEPAGE}")
# CPack puts the summary on the Description line and indents this text below it; an empty
# line becomes the paragraph separator.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tidewatch opens one compact window without a title bar near the bottom-right
corner of the screen. It shows the bytes sent and received over all network
interfaces, refreshed every 500 ms, and the upload and download rates in
KB/sec with their peaks in Mbps, recomputed every 2000 ms.

The package also contains tidewatch-ifdump, a console program that prints the
interface table as the meter reads it.")
# dpkg-shlibdeps derives the library dependencies from the installed binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland plugin runs the meter where only a Wayland compositor answers; the Wine fonts
# carry the design's Tahoma, whose metrics the labels are laid out for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-wine")
# Install paths are fixed (/usr/bin, /usr/share/...); nothing needs a relocatable package.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# dpkg's own defaults, also for directories that a umask of the builder would narrow.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
