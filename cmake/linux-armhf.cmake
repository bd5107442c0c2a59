# Cross-build for Linux ARM (hard-float ARMv7); tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZQV_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZQV_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
