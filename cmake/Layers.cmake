# The upgrader's own code, one static library used by the app, the demo, the tests and the benchmarks.
configure_file (src/platform/BuildSettings.h.in "${CMAKE_BINARY_DIR}/generated/BuildSettings.h" @ONLY)

file (GLOB_RECURSE UPGRADER_CORE_SOURCES CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h")
list (FILTER UPGRADER_CORE_SOURCES EXCLUDE REGEX "/src/app/Main\\.cpp$")

add_library (upgrader_core STATIC ${UPGRADER_CORE_SOURCES})
target_include_directories (upgrader_core PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_BINARY_DIR}/generated")
target_link_libraries (upgrader_core PUBLIC juce_modules)
target_compile_options (upgrader_core PRIVATE ${UPGRADER_WARNINGS})

# The application's icon, shown on its windows.
juce_add_binary_data (upgrader_resources
    NAMESPACE UpgraderResources
    HEADER_NAME UpgraderResources.h
    SOURCES "${CMAKE_SOURCE_DIR}/resources/icon-256.png")
set_target_properties (upgrader_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries (upgrader_core PUBLIC upgrader_resources)
