# Cross-compiles for 64-bit Windows on Debian with mingw-w64 (posix thread model: the
# framework's threads need std::thread and std::mutex, which the win32 model lacks).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVATH_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVATH_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVATH_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVATH_MINGW_TRIPLET}-windres)

# Programs (juceaide, the resource compiler) come from the build machine; headers and
# libraries only from the mingw root, so nothing of the Linux system leaks into the DLL.
set(CMAKE_FIND_ROOT_PATH /usr/${CORVATH_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static (libstdc++, libgcc, winpthread, zlib): the plug-in DLL and the programs
# need nothing beside them on a user's machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
