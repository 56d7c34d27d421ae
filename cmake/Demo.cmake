# The demo: the upgrader's code with a simulated controller on virtual MIDI ports (`make demo`).
juce_add_gui_app (TarvexK7UpgraderDemo
    PRODUCT_NAME "${UPGRADER_PRODUCT_NAME}"
    VERSION "${UPGRADER_VERSION_STRING}"
    COMPANY_NAME "${UPGRADER_COMPANY}"
    BUNDLE_ID "com.zentor.tarvexk7upgrader.demo"
    ICON_BIG "${CMAKE_SOURCE_DIR}/resources/icon-256.png"
    ICON_SMALL "${CMAKE_SOURCE_DIR}/resources/icon-32.png")

target_sources (TarvexK7UpgraderDemo PRIVATE demo/DemoMain.cpp)
target_link_libraries (TarvexK7UpgraderDemo PRIVATE upgrader_core upgrader_simulator ${UPGRADER_X_LIBRARIES})
target_compile_options (TarvexK7UpgraderDemo PRIVATE ${UPGRADER_WARNINGS})
set_target_properties (TarvexK7UpgraderDemo PROPERTIES OUTPUT_NAME tarvexk7-upgrader-demo)
