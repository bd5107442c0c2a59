# Cross-build for Linux arm64; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZQV_CROSS_TRIPLET aarch64-linux-gnu)
set(ZQV_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
