# The TarvexK7 Upgrader executable: the application shell on top of the core library.
juce_add_gui_app (TarvexK7Upgrader
    PRODUCT_NAME "${UPGRADER_PRODUCT_NAME}"
    VERSION "${UPGRADER_VERSION_STRING}"
    COMPANY_NAME "${UPGRADER_COMPANY}"
    BUNDLE_ID "com.zentor.tarvexk7upgrader"
    ICON_BIG "${CMAKE_SOURCE_DIR}/resources/icon-256.png"
    ICON_SMALL "${CMAKE_SOURCE_DIR}/resources/icon-32.png")

target_sources (TarvexK7Upgrader PRIVATE src/app/Main.cpp)
target_link_libraries (TarvexK7Upgrader PRIVATE upgrader_core ${UPGRADER_X_LIBRARIES})
target_compile_options (TarvexK7Upgrader PRIVATE ${UPGRADER_WARNINGS})
set_target_properties (TarvexK7Upgrader PROPERTIES OUTPUT_NAME tarvexk7-upgrader)

