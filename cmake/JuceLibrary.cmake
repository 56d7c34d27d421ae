# Debian's JUCE 7 (juce-modules-source). The modules are INTERFACE targets whose sources would be
# compiled into every consumer; linking them privately into one static library compiles them once.
find_package (JUCE 7.0.5 CONFIG REQUIRED)

add_library (juce_modules STATIC)
target_link_libraries (juce_modules
    PRIVATE
        juce::juce_core
        juce::juce_cryptography
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        juce::juce_recommended_config_flags)

# Debian's JUCE has its bundled zlib, libpng and libjpeg removed: it uses the system's. The Windows
# build gets static MinGW builds of them from cmake/Windows.cmake.
if (NOT WIN32)
    target_link_libraries (juce_modules PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions (juce_modules
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_XRANDR=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

# Consumers see the modules' include paths and definitions, but not their sources.
target_include_directories (juce_modules INTERFACE $<TARGET_PROPERTY:juce_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions (juce_modules INTERFACE $<TARGET_PROPERTY:juce_modules,COMPILE_DEFINITIONS>)
set_target_properties (juce_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)
