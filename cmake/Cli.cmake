# The command-line upgrader (tarvexk7-upgrade): a second front end over the upgrade layer, beside
# the wizard. It must not reach the wizard or the application: its own layer check sees src/cli
# above upgrade and every other folder as out of its reach.
file (GLOB UPGRADER_CLI_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/cli/*.cpp" "${CMAKE_SOURCE_DIR}/src/cli/*.h")

list (FIND UPGRADER_LAYERS upgrade below_cli)
math (EXPR below_cli "${below_cli} + 1")
list (SUBLIST UPGRADER_LAYERS 0 ${below_cli} UPGRADER_CLI_LAYERS)
list (APPEND UPGRADER_CLI_LAYERS cli)
string (REPLACE ";" "," UPGRADER_CLI_LAYER_LIST "${UPGRADER_CLI_LAYERS}")

add_custom_command (
    OUTPUT "${CMAKE_BINARY_DIR}/cli-layers.checked"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src" "-DLAYERS=${UPGRADER_CLI_LAYER_LIST}"
            "-DSEALED=${UPGRADER_SEALED_HEADERS}" -P "${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/cli-layers.checked"
    DEPENDS ${UPGRADER_ALL_SOURCES} "${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
    VERBATIM
    COMMENT "Checking that the command line's includes point down to upgrade, firmware, device and platform")
add_custom_target (upgrader_cli_layer_check DEPENDS "${CMAKE_BINARY_DIR}/cli-layers.checked")

add_library (upgrader_cli STATIC ${UPGRADER_CLI_SOURCES})
target_include_directories (upgrader_cli PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_BINARY_DIR}/generated")
target_link_libraries (upgrader_cli PUBLIC upgrader_upgrade)
target_compile_options (upgrader_cli PRIVATE ${UPGRADER_WARNINGS})
add_dependencies (upgrader_cli upgrader_cli_layer_check upgrader_layer_check)

# The tests reach both front ends through upgrader_core.
target_link_libraries (upgrader_core INTERFACE upgrader_cli)

add_executable (TarvexK7Upgrade src/cli/main/Main.cpp)
target_link_libraries (TarvexK7Upgrade PRIVATE upgrader_cli)
target_compile_options (TarvexK7Upgrade PRIVATE ${UPGRADER_WARNINGS})
set_target_properties (TarvexK7Upgrade PROPERTIES OUTPUT_NAME tarvexk7-upgrade)

# The demo: the same command on a simulated controller, with the demo's catalogue server.
add_executable (TarvexK7UpgradeDemo demo/CliDemoMain.cpp)
target_link_libraries (TarvexK7UpgradeDemo PRIVATE upgrader_cli upgrader_simulator)
target_compile_definitions (TarvexK7UpgradeDemo PRIVATE UPGRADER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_compile_options (TarvexK7UpgradeDemo PRIVATE ${UPGRADER_WARNINGS})
set_target_properties (TarvexK7UpgradeDemo PROPERTIES OUTPUT_NAME tarvexk7-upgrade-demo)
