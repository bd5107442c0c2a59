# Cross-build for Windows with the win32-threads flavour of mingw-w64 for
# ZQV_MINGW_TRIPLET, the flavour of every Windows target: its runtime needs no
# winpthread, so the DLL is smaller, and the code uses no std::thread or
# std::mutex on Windows. Test executables run unchanged under Wine (its 32-bit
# side for the 32-bit target). Included by the per-target toolchain files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZQV_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZQV_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${ZQV_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZQV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
