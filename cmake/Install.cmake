# `cmake --install`: the programs, a desktop entry and the icon where Linux desktops look for them,
# the programs' man pages (plain; the Debian package gzips them) and the command line's bash completion.
include (GNUInstallDirs)

install (PROGRAMS $<TARGET_FILE:TarvexK7Upgrader> DESTINATION ${CMAKE_INSTALL_BINDIR})
install (PROGRAMS $<TARGET_FILE:TarvexK7Upgrade> DESTINATION ${CMAKE_INSTALL_BINDIR})
install (FILES resources/tarvexk7-upgrader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install (FILES resources/icon-256.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
         RENAME tarvexk7-upgrader.png)
install (FILES resources/icon-32.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
         RENAME tarvexk7-upgrader.png)
install (FILES packaging/debian/tarvexk7-upgrader.1 packaging/debian/tarvexk7-upgrade.1
         DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install (FILES packaging/bash-completion/tarvexk7-upgrade
         DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
