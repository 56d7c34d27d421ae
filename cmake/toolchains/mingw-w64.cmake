# Cross-compiling for Windows x64 from Debian with MinGW-w64 (posix threads, for std::thread).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake ...
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set (CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set (CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The MinGW sysroot, and the static image libraries that scripts/install-windows-deps.sh builds.
set (UPGRADER_MINGW_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build-deps/mingw-w64" CACHE PATH
     "Prefix of the static MinGW libpng and libjpeg")
set (CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} "${UPGRADER_MINGW_DEPS}")
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's JUCE is found in the host's multiarch folder; its CMake code is platform-neutral and its
# juceaide is a host tool that makes the .ico and the resource script.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Every .exe needs only Windows' own DLLs.
set (ZLIB_USE_STATIC_LIBS ON)
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release programs are stripped: the symbols would double their size.
set (CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# CTest runs the test executables under Wine.
set (CMAKE_CROSSCOMPILING_EMULATOR wine)

# Debian's JUCE, in the host's multiarch folder, which a cross build does not search by itself.
set (JUCE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE CMake package")
