# Cross-build for Linux x86-32; tests run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZQV_CROSS_TRIPLET i686-linux-gnu)
set(ZQV_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
