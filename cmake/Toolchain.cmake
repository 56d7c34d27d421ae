set (CMAKE_CXX_STANDARD 17)
set (CMAKE_CXX_STANDARD_REQUIRED ON)
set (CMAKE_CXX_EXTENSIONS OFF)

if (NOT CMAKE_BUILD_TYPE)
    set (CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# UPGRADER_SANITIZE: empty, "address,undefined" or "thread".
set (UPGRADER_SANITIZE "" CACHE STRING "Sanitizers to build with")
if (UPGRADER_SANITIZE)
    add_compile_options (-fsanitize=${UPGRADER_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options (-fsanitize=${UPGRADER_SANITIZE})
endif()

# Warnings for our own targets only; JUCE's sources keep their own settings.
set (UPGRADER_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wsign-conversion -Wno-missing-field-initializers)
