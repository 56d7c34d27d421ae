# The upgrader's own code, in layers. Each layer is a static library that links only the layers
# below it; a check at build time refuses an include that points up, and another (LayerLinks.cmake)
# a symbol that a lower layer needs from a higher one:
#
#     app  ->  wizard  ->  upgrade  ->  firmware  ->  device  ->  platform  ->  JUCE
#              cli     ->  upgrade        (the command line, beside the wizard: Cli.cmake)
#
# upgrade holds the rules of an upgrade that both front ends follow alike.
#
# upgrader_core is the whole stack, for the executables, the tests and the benchmarks.
configure_file (src/platform/BuildSettings.h.in "${CMAKE_BINARY_DIR}/generated/BuildSettings.h" @ONLY)

set (UPGRADER_LAYERS platform device firmware upgrade wizard app)
string (REPLACE ";" "," UPGRADER_LAYER_LIST "${UPGRADER_LAYERS}")

# What the front ends must not drive themselves: the frames on the wire and the upload session go
# through upgrade.
set (UPGRADER_SEALED_HEADERS "device/WireProtocol.h:upgrade,device/UploadSession.h:upgrade")

# Every include below src/ must stay in its own layer or point to a lower one.
file (GLOB_RECURSE UPGRADER_ALL_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h")
add_custom_command (
    OUTPUT "${CMAKE_BINARY_DIR}/layers.checked"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src" "-DLAYERS=${UPGRADER_LAYER_LIST}"
            "-DSEALED=${UPGRADER_SEALED_HEADERS}" -P "${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/layers.checked"
    DEPENDS ${UPGRADER_ALL_SOURCES} "${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake"
    VERBATIM
    COMMENT "Checking that includes point down the layers")
add_custom_target (upgrader_layer_check DEPENDS "${CMAKE_BINARY_DIR}/layers.checked")

# upgrader_layer (<layer> <libraries below it>...)
function (upgrader_layer layer)
    file (GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${layer}/*.h")
    list (FILTER sources EXCLUDE REGEX "/src/app/Main\\.cpp$")

    add_library (upgrader_${layer} STATIC ${sources})
    target_include_directories (upgrader_${layer} PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries (upgrader_${layer} PUBLIC ${ARGN})
    target_compile_options (upgrader_${layer} PRIVATE ${UPGRADER_WARNINGS})
    add_dependencies (upgrader_${layer} upgrader_layer_check)
endfunction()

# The application's icon, shown on its windows.
juce_add_binary_data (upgrader_resources
    NAMESPACE UpgraderResources
    HEADER_NAME UpgraderResources.h
    SOURCES "${CMAKE_SOURCE_DIR}/resources/icon-256.png")
set_target_properties (upgrader_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

upgrader_layer (platform juce_modules)
upgrader_layer (device upgrader_platform)
upgrader_layer (firmware upgrader_device)
upgrader_layer (upgrade upgrader_firmware)
upgrader_layer (wizard upgrader_upgrade)
upgrader_layer (app upgrader_wizard upgrader_resources)

add_library (upgrader_core INTERFACE)
target_link_libraries (upgrader_core INTERFACE upgrader_app)
