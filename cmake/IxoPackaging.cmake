# Installation layout and the Debian package (cpack -G DEB from a Release
# build). Only the program, its desktop entry, its icons and the notices of
# the assets compiled into it are installed; tests, benchmarks and tools
# stay in the build tree.
include(GNUInstallDirs)

if(WIN32)
    target_sources(ixo-config PRIVATE ${CMAKE_SOURCE_DIR}/packaging/ixo-config.rc)
endif()

install(TARGETS ixo-config
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    BUNDLE DESTINATION .)

if(UNIX AND NOT APPLE)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/ixo-config.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/app/ixo-config.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 48 128 256)
        install(FILES ${CMAKE_SOURCE_DIR}/assets/app/ixo-config-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ixo-config.png)
    endforeach()
    # The fonts and icons inside the program come with their licences, in
    # the documentation folder named after the package.
    install(FILES
        ${CMAKE_SOURCE_DIR}/assets/NOTICE
        ${CMAKE_SOURCE_DIR}/assets/LICENSE-MaterialDesignIcons.txt
        ${CMAKE_SOURCE_DIR}/assets/fonts/OFL-Acme.txt
        ${CMAKE_SOURCE_DIR}/assets/fonts/OFL-ABeeZee.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ixo-config)
endif()

set(CPACK_PACKAGE_NAME ixo-config)
set(CPACK_PACKAGE_VENDOR "IXO")
set(CPACK_PACKAGE_CONTACT "IXO Config developers <ixo-config@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for IXO Wi-Fi smart-home devices")
# Lines of the long description stay short, as Debian's control format wants.
set(CPACK_PACKAGE_DESCRIPTION "IXO Config reads a device's identity over its serial port, composes\n\
its list of I/O functions bound to the chip's pins, validates and uploads\n\
it, registers the device on the registration server, keeps configurations\n\
in encrypted .ixo files and flashes firmware through an external flasher.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "IXO Config")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt, OpenSSL and C++ runtime packages come from dpkg-shlibdeps, which
# sees only what the program links. What Qt opens by name at run time is
# declared here (scripts/package-check installs the package on a fresh
# Debian 12 and runs it there):
# - the SQLite driver of the records (the default records database); the
#   PostgreSQL one only for a shared database;
# - libssl, which Qt's OpenSSL TLS backend (in libqt6network6) opens for
#   the registration's HTTPS;
# - the platforms xcb and offscreen and the GIF reader of the animated icon
#   ship in libqt6gui6, which the program links; Wayland's in qt6-wayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-wayland")

include(CPack)
