# Cross build for 32-bit soft-float ARM Linux (Debian's armel) with Debian's cross compiler
# g++-arm-linux-gnueabi. Our own code is compiled for ARMv4T in ARM state, the handheld's
# instruction set; the libraries come from the sysroot that tools/arm_sysroot.sh makes
# (ZELMORIX_ARM_SYSROOT, default build-arm/sysroot beside this project's build trees), and the
# programs run here under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

if(NOT ZELMORIX_ARM_SYSROOT)
    set(ZELMORIX_ARM_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-arm/sysroot")
endif()
get_filename_component(ZELMORIX_ARM_SYSROOT "${ZELMORIX_ARM_SYSROOT}" ABSOLUTE)
set(ZELMORIX_ARM_SYSROOT "${ZELMORIX_ARM_SYSROOT}" CACHE PATH "armel sysroot with the libraries")
set(CMAKE_SYSROOT "${ZELMORIX_ARM_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${ZELMORIX_ARM_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

# Position-dependent programs (the compiler's default is PIE): each global is then reached
# without working out its address from the program counter, about a tenth fewer instructions.
set(CMAKE_C_FLAGS_INIT "-march=armv4t -marm -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -marm -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-no-pie")

# Test programs and tools built here run through the user-mode emulator with the sysroot's
# dynamic linker and libraries.
find_program(ZELMORIX_QEMU_ARM qemu-arm)
if(ZELMORIX_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZELMORIX_QEMU_ARM};-L;${ZELMORIX_ARM_SYSROOT}")
endif()
