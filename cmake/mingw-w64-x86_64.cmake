# Cross-builds 64-bit Windows programs with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_FIND_ROOT_PATH="PREFIX;..."
#
# CMAKE_FIND_ROOT_PATH names the prefixes that hold Windows builds of the
# libraries (GLFW, GLEW, GoogleTest); the MinGW-w64 sysroot is added here.
# Packages, libraries and headers are looked for under those roots only, so
# that the host's own Linux glfw3 and GLEW configurations can never be
# picked up. Programs (python3, xvfb-run...) are the host's.
# scripts/windows-build.sh does all of this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model, whichever model the plain x86_64-w64-mingw32-g++
# stands for on this machine: GoogleTest needs std::mutex, which the win32
# model of GCC 12 does not have. With -static below, its thread library
# goes into the programs too.
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Without -static the programs need libgcc_s_seh-1.dll and libstdc++-6.dll
# beside them; with it they import only DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
