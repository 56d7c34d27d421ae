# The Windows x64 build, cross-compiled with MinGW-w64 (cmake/toolchains/mingw-w64.cmake): static
# .exe files that need only Windows' own DLLs, stripped in Release, with the version resource and
# icon that juce_add_gui_app makes; the checks of what the files show Windows; the installer; and
# the tests run under Wine (scripts/test-windows.sh starts Wine and the display).

# Debian's JUCE uses the system's image libraries; these are the static MinGW builds of them.
find_package (ZLIB REQUIRED)
find_package (PNG REQUIRED)
find_package (JPEG REQUIRED)
target_link_libraries (juce_modules PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# The USB socket of a MIDI port: the device tree and its properties.
target_link_libraries (upgrader_platform PUBLIC setupapi cfgmgr32)

set (UPGRADER_WINDOWS_PROGRAMS $<TARGET_FILE:TarvexK7Upgrader> $<TARGET_FILE:TarvexK7UpgraderDemo>)

# One version resource and one application manifest for every program. The GUI programs' resource
# script (written by juce_add_gui_app, with their icon) includes them in place of its own version block.
string (REPLACE "." "," UPGRADER_VERSION_COMMAS "${UPGRADER_VERSION_STRING}.0.0")
set (UPGRADER_MANIFEST "${CMAKE_BINARY_DIR}/generated/upgrader.manifest")
configure_file (packaging/windows/version.rc.in "${CMAKE_BINARY_DIR}/generated/upgrader-version.rc" @ONLY)
configure_file (packaging/windows/upgrader.manifest.in "${UPGRADER_MANIFEST}" @ONLY)
configure_file (packaging/windows/program.rc.in "${CMAKE_BINARY_DIR}/generated/upgrader-program.rc" @ONLY)
set (UPGRADER_PROGRAM_RC_FILES "${CMAKE_BINARY_DIR}/generated/upgrader-program.rc"
     "${CMAKE_BINARY_DIR}/generated/upgrader-version.rc" "${UPGRADER_MANIFEST}")
# A resource-compiler flag rather than a target definition, which juce_add_gui_app would also write to
# a file that must not differ by language. The quotes are escaped twice: windres runs its own
# preprocessor through a shell.
set (UPGRADER_RC_FILE_DEFINE [[-DJUCE_USER_DEFINED_RC_FILE=\\\"upgrader-program.rc\\\"]])
set (CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR}/generated ${UPGRADER_RC_FILE_DEFINE}")
foreach (gui_program TarvexK7Upgrader TarvexK7UpgraderDemo)
    get_target_property (gui_program_code ${gui_program} JUCE_GENERATED_SOURCES_DIRECTORY)
    set_source_files_properties ("${gui_program_code}/resources.rc" PROPERTIES OBJECT_DEPENDS "${UPGRADER_PROGRAM_RC_FILES}")
endforeach()

# The command-line programs are no JUCE GUI apps: their resource script is ours, with the icon that
# juceaide makes for the GUI program.
set (UPGRADER_ICON "${CMAKE_BINARY_DIR}/TarvexK7Upgrader_artefacts/JuceLibraryCode/icon.ico")
configure_file (packaging/windows/cli.rc.in "${CMAKE_BINARY_DIR}/generated/cli.rc" @ONLY)
set_source_files_properties ("${CMAKE_BINARY_DIR}/generated/cli.rc" PROPERTIES OBJECT_DEPENDS
                             "${UPGRADER_ICON};${UPGRADER_PROGRAM_RC_FILES}")
foreach (console_program TarvexK7Upgrade TarvexK7UpgradeDemo)
    target_sources (${console_program} PRIVATE "${CMAKE_BINARY_DIR}/generated/cli.rc")
    add_dependencies (${console_program} TarvexK7Upgrader)
endforeach()
set (UPGRADER_CONSOLE_PROGRAMS --console $<TARGET_FILE:TarvexK7Upgrade> $<TARGET_FILE:TarvexK7UpgradeDemo>)
set (UPGRADER_CONSOLE_TARGETS TarvexK7Upgrade)
set (UPGRADER_INSTALLER_CLI "-DCLI_EXE=$<TARGET_FILE:TarvexK7Upgrade>")

# What Windows shows of the programs (Properties, Explorer, the taskbar), read from the files.
find_program (UPGRADER_DEBIAN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test (NAME windows_pe
          COMMAND "${UPGRADER_DEBIAN_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/windows/check_pe.py"
                  "${CMAKE_SOURCE_DIR}/resources/icon-256.png" ${UPGRADER_WINDOWS_PROGRAMS} ${UPGRADER_CONSOLE_PROGRAMS})

# The installer (NSIS): the upgrader in Program Files, a Start-menu entry and an uninstaller.
find_program (UPGRADER_MAKENSIS makensis REQUIRED)

# The welcome and finish pages' picture: the application's icon on white, at the size those pages
# show (164 x 314), as the 24-bit BMP that NSIS reads.
find_program (UPGRADER_CONVERT convert REQUIRED)
set (UPGRADER_FINISH_BITMAP "${CMAKE_BINARY_DIR}/generated/installer-finish.bmp")
add_custom_command (
    OUTPUT "${UPGRADER_FINISH_BITMAP}"
    COMMAND "${UPGRADER_CONVERT}" -size 164x314 xc:white ( "${CMAKE_SOURCE_DIR}/resources/icon-256.png" -resize 128x128 )
            -gravity north -geometry +0+60 -composite -alpha off -type TrueColor "BMP3:${UPGRADER_FINISH_BITMAP}"
    DEPENDS "${CMAKE_SOURCE_DIR}/resources/icon-256.png"
    VERBATIM
    COMMENT "Making the installer's picture")

# The text files installed beside the programs, with Windows' line endings: the upgrader's licence,
# the licences of what the programs contain (JUCE, zlib, libpng, libjpeg-turbo, the MinGW-w64 and GCC
# runtimes: the notices, assembled from the copyright files of the Debian packages the build uses)
# and the complete licence texts those point to, which Debian keeps in a folder of its own.
set (UPGRADER_WINDOWS_TEXT_DIR "${CMAKE_BINARY_DIR}/generated/windows-text")
set (UPGRADER_WINDOWS_TEXT_SOURCES
     LICENSE.txt "${CMAKE_SOURCE_DIR}/LICENSE"
     THIRD-PARTY-NOTICES.txt "${CMAKE_SOURCE_DIR}/packaging/windows/third-party-notices.txt")
foreach (licence GPL-2 LGPL-2 LGPL-2.1 Apache-2.0)
    list (APPEND UPGRADER_WINDOWS_TEXT_SOURCES ${licence}.txt "/usr/share/common-licenses/${licence}")
endforeach()
set (UPGRADER_WINDOWS_TEXTS)
while (UPGRADER_WINDOWS_TEXT_SOURCES)
    list (POP_FRONT UPGRADER_WINDOWS_TEXT_SOURCES text_name text_source)
    add_custom_command (
        OUTPUT "${UPGRADER_WINDOWS_TEXT_DIR}/${text_name}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${text_source}" "-DOUTPUT=${UPGRADER_WINDOWS_TEXT_DIR}/${text_name}"
                -P "${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake"
        DEPENDS "${text_source}" "${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake"
        VERBATIM)
    list (APPEND UPGRADER_WINDOWS_TEXTS "${UPGRADER_WINDOWS_TEXT_DIR}/${text_name}")
endwhile()

set (UPGRADER_INSTALLER "${CMAKE_BINARY_DIR}/TarvexK7-Upgrader-${UPGRADER_VERSION_STRING}-win64-setup.exe")
add_custom_command (
    OUTPUT "${UPGRADER_INSTALLER}"
    COMMAND "${UPGRADER_MAKENSIS}" -V2 -NOCD
            "-DVERSION=${UPGRADER_VERSION_STRING}"
            "-DVERSION_QUAD=${UPGRADER_VERSION_STRING}.0.0"
            "-DAPP_EXE=$<TARGET_FILE:TarvexK7Upgrader>"
            "-DAPP_ICON=${UPGRADER_ICON}"
            ${UPGRADER_INSTALLER_CLI}
            "-DTEXT_DIR=${UPGRADER_WINDOWS_TEXT_DIR}"
            "-DFINISH_BITMAP=${UPGRADER_FINISH_BITMAP}"
            "-DOUT_FILE=${UPGRADER_INSTALLER}"
            "${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi"
    DEPENDS TarvexK7Upgrader ${UPGRADER_CONSOLE_TARGETS} "${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi"
            ${UPGRADER_WINDOWS_TEXTS} "${UPGRADER_FINISH_BITMAP}"
    VERBATIM
    COMMENT "Making the Windows installer")
add_custom_target (windows_installer ALL DEPENDS "${UPGRADER_INSTALLER}")

# The installer's checks hold the locks of a running copy with the programs themselves: the window,
# and the command-line demo in a long upgrade under the real upgrade lock's name.
add_test (NAME windows_installer
          COMMAND "${UPGRADER_DEBIAN_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/windows/check_installer.py"
                  "${UPGRADER_INSTALLER}" $<TARGET_FILE:TarvexK7Upgrader> $<TARGET_FILE:TarvexK7UpgradeDemo>)
set_tests_properties (windows_installer PROPERTIES TIMEOUT 600 ENVIRONMENT "UPGRADER_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# The command line on Windows: arguments and console text beyond the local code page, and a
# confirmation refused without a console.
add_test (NAME windows_console
          COMMAND "${UPGRADER_DEBIAN_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/windows/check_console.py" $<TARGET_FILE:TarvexK7UpgradeDemo>)
set_tests_properties (windows_console PROPERTIES TIMEOUT 300)

# A whole upgrade in the Windows demo, driven from outside by the Linux build's end-to-end test.
set (UPGRADER_LINUX_BUILD_DIR "${CMAKE_SOURCE_DIR}/build" CACHE PATH "The Linux build whose end-to-end test drives the Windows demo")
add_test (NAME windows_demo_upgrade
          COMMAND "${UPGRADER_LINUX_BUILD_DIR}/gui_e2e_tests" --gtest_filter=*WithAVersionFromTheCatalogue*)
set_tests_properties (windows_demo_upgrade PROPERTIES TIMEOUT 300 ENVIRONMENT
    "UPGRADER_DEMO_LAUNCHER=${CMAKE_SOURCE_DIR}/tests/windows/wine-demo.sh;UPGRADER_WINDOWS_DEMO=$<TARGET_FILE:TarvexK7UpgraderDemo>")

# Keys after the About box, which once sent the window into an endless loop (a frozen window under Wine).
add_test (NAME windows_demo_keys
          COMMAND "${UPGRADER_LINUX_BUILD_DIR}/gui_e2e_tests" --gtest_filter=*KeysAfterTheAboutBox*)
set_tests_properties (windows_demo_keys PROPERTIES TIMEOUT 300 ENVIRONMENT
    "UPGRADER_DEMO_LAUNCHER=${CMAKE_SOURCE_DIR}/tests/windows/wine-demo.sh;UPGRADER_WINDOWS_DEMO=$<TARGET_FILE:TarvexK7UpgraderDemo>")
