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

# JUCE loads the X libraries at run time and unloads them at exit, which leaves the leak checker
# unable to say whose caches it finds. Linked in, they stay loaded and their caches are suppressed
# by name (scripts/lsan.supp). The window programs link them too (App.cmake, Demo.cmake): the tests
# run them as processes and check their exit status, where the leak checker's abort would show.
set (UPGRADER_X_LIBRARIES "")
if (UPGRADER_SANITIZE MATCHES "address")
    set (UPGRADER_X_LIBRARIES -Wl,--no-as-needed X11 Xext Xrandr Xinerama Xcursor Xrender -Wl,--as-needed)
endif()

# What Debian builds its packages with (dpkg-buildflags) and lintian looks for: the C library's
# checked string and memory functions, and every symbol bound at start, so that the relocation
# table can be made read-only. The checks need optimisation, hence not in Debug builds; and not in
# the sanitizer and fuzz builds (both set UPGRADER_SANITIZE), where AddressSanitizer intercepts the
# same functions and the checked ones would go around it. ELF only: the Windows build is PE.
if (NOT UPGRADER_SANITIZE AND NOT WIN32)
    add_compile_options ("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options (LINKER:-z,now)
endif()

# Warnings for our own targets only; JUCE's sources keep their own settings.
set (UPGRADER_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wsign-conversion -Wno-missing-field-initializers)
