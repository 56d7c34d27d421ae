# Virtual MIDI ports and the simulated controller (normal mode and boot-loader), for the tests, the
# demos and the benchmarks. Its headers are included as "simulator/...".
file (GLOB UPGRADER_SIMULATOR_SOURCES CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/simulator/*.cpp" "${CMAKE_SOURCE_DIR}/simulator/*.h")

add_library (upgrader_simulator STATIC ${UPGRADER_SIMULATOR_SOURCES})
target_include_directories (upgrader_simulator PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries (upgrader_simulator PUBLIC upgrader_platform)
target_compile_options (upgrader_simulator PRIVATE ${UPGRADER_WARNINGS})
