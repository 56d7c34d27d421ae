# `make package`'s Debian half: the target `deb` packs what `cmake --install` installs, stripped,
# with man pages and dpkg-shlibdeps' Depends (packaging/debian/build-deb.sh), into the build folder.
# `make package` then checks the package with tests/package/check_deb.py.
add_custom_target (deb
    COMMAND "${CMAKE_SOURCE_DIR}/packaging/debian/build-deb.sh" "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}"
            "${UPGRADER_VERSION_STRING}"
    DEPENDS TarvexK7Upgrader TarvexK7Upgrade
    VERBATIM
    COMMENT "Making the Debian package")
