# Cross-build for Linux x86-32; tests run natively on the x86-64 machine with
# Debian's i386 C and C++ libraries (qemu-i386 hangs in pthread_create here).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZQV_CROSS_TRIPLET i686-linux-gnu)
set(ZQV_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
