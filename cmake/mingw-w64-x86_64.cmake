# Cross-compiles Quellmar for 64-bit Windows with Debian's MinGW-w64 (posix
# thread model, for std::thread and std::mutex). Everything links statically,
# so the .exe files run on a bare Windows and under Wine without extra DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

# Libraries come from the MinGW sysroot and from build-win/deps (filled by
# scripts/install-windows-deps.sh), never from the build machine's /usr.
get_filename_component(QUELLMAR_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win/deps" ABSOLUTE)
set(QUELLMAR_WINDOWS_DEPS "${QUELLMAR_WINDOWS_DEPS}" CACHE PATH "Libraries of the Windows build")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX} ${QUELLMAR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine on the build machine.
find_program(QUELLMAR_WINE NAMES wine wine64)
if(QUELLMAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELLMAR_WINE})
endif()
