# One GoogleTest executable per folder under tests/ (tests/<area>/*.cpp -> <area>_tests); what the
# suites share is tests/support, their one include folder besides src/.
# Folders whose name starts with "gui" need an X display: `make test` runs the suite under Xvfb
# with a window manager.
# The Windows build runs the suites that need no X display under Wine (cmake/Windows.cmake).
enable_testing()
if (CMAKE_CROSSCOMPILING)
    # Debian's GoogleTest libraries are Linux ones; a cross build compiles its sources.
    set (INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory (/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
    find_package (GTest REQUIRED)
endif()

file (GLOB UPGRADER_TEST_SUPPORT CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/support/*.cpp")
if (WIN32)
    list (FILTER UPGRADER_TEST_SUPPORT EXCLUDE REGEX "/XDisplay\\.cpp$")
endif()
add_library (upgrader_test_support STATIC ${UPGRADER_TEST_SUPPORT})
target_include_directories (upgrader_test_support PUBLIC "${CMAKE_SOURCE_DIR}/tests/support")
target_link_libraries (upgrader_test_support PUBLIC upgrader_core upgrader_simulator GTest::gtest GTest::gmock)
target_compile_options (upgrader_test_support PRIVATE ${UPGRADER_WARNINGS} -Wno-conversion -Wno-sign-conversion)
if (WIN32)
    # The HTTPS suites trust the test authority through the Windows certificate store (TestAuthority.cpp).
    target_link_libraries (upgrader_test_support PUBLIC crypt32)
endif()

# The X libraries stay loaded under the leak checker (see Toolchain.cmake).
target_link_libraries (upgrader_test_support PUBLIC ${UPGRADER_X_LIBRARIES})

file (GLOB UPGRADER_TEST_AREAS LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*")

# Every suite's executable, for a build that wants them all and nothing else (scripts/sanitize.sh).
add_custom_target (upgrader_test_suites)

foreach (area_dir IN LISTS UPGRADER_TEST_AREAS)
    get_filename_component (area "${area_dir}" NAME)

    if (NOT IS_DIRECTORY "${area_dir}" OR area STREQUAL "support" OR (WIN32 AND area MATCHES "^gui"))
        continue()
    endif()

    file (GLOB area_sources CONFIGURE_DEPENDS "${area_dir}/*.cpp")

    if (NOT area_sources)
        continue()
    endif()

    add_executable (${area}_tests ${area_sources})
    target_link_libraries (${area}_tests PRIVATE upgrader_test_support)
    add_dependencies (upgrader_test_suites ${area}_tests)

    # Only the GUI suites drive the real executables from outside (SourceFolder.h finds them).
    if (area MATCHES "^gui")
        add_dependencies (${area}_tests TarvexK7Upgrader TarvexK7UpgraderDemo)
    endif()

    # The command line's suite runs its demo program and the program itself, which stand next to
    # the test executable.
    if (area STREQUAL "cli")
        add_dependencies (${area}_tests TarvexK7UpgradeDemo TarvexK7Upgrade)
    endif()
    target_compile_options (${area}_tests PRIVATE ${UPGRADER_WARNINGS} -Wno-conversion -Wno-sign-conversion)

    # A test script next to the sources may wrap the run (for example to trust a test CA);
    # run-wine.sh wraps the Windows build's run under Wine.
    set (wrapper "${area_dir}/run-wrapped.sh")
    if (WIN32)
        set (wrapper "${area_dir}/run-wine.sh")
    endif()
    if (EXISTS "${wrapper}")
        add_test (NAME ${area} COMMAND "${wrapper}" $<TARGET_FILE:${area}_tests>)
    else()
        add_test (NAME ${area} COMMAND ${area}_tests)
    endif()
    # The sources' folder reaches the suites at run time rather than in their compile flags, which
    # would differ from clone to clone and keep the compiler cache from serving a fresh clone.
    set_tests_properties (${area} PROPERTIES TIMEOUT 900 LABELS "${area}" ENVIRONMENT
        "UPGRADER_SOURCE_DIR=${CMAKE_SOURCE_DIR};UPGRADER_APP_PATH=$<TARGET_FILE:TarvexK7Upgrader>;UPGRADER_DEMO_PATH=$<TARGET_FILE:TarvexK7UpgraderDemo>")
endforeach()

# The build's layer check itself, on a small tree that breaks its rules.
add_test (NAME layer_check COMMAND "${CMAKE_COMMAND}" "-DCHECK=${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
          -P "${CMAKE_SOURCE_DIR}/tests/layer_check/run.cmake")
set_tests_properties (layer_check PROPERTIES TIMEOUT 60 LABELS "layer_check")
