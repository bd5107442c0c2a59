# Cross-build for Linux with Debian's cross compiler for ZQV_CROSS_TRIPLET; test
# executables run under qemu-user (ZQV_QEMU) with the cross sysroot as the
# loader's root, or natively when ZQV_QEMU is empty. Included by the per-target
# toolchain files.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZQV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZQV_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZQV_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ZQV_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZQV_QEMU} -L /usr/${ZQV_CROSS_TRIPLET})
endif()
