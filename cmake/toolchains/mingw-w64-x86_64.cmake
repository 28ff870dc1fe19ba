# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so that
# std::thread and std::mutex work). Dependencies are looked up only below the staging
# prefixes given in CMAKE_PREFIX_PATH and the compiler's own sysroot, never in /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTROVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTROVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTROVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTROVA_MINGW_TRIPLE}-windres)

# KESTROVA_WINDOWS_DEPS is the staging prefix of the dependencies built or copied for
# Windows (GoogleTest, the header-only CLI11 and nlohmann-json): scripts/windows.sh fills it.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTROVA_MINGW_TRIPLE})
if(KESTROVA_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KESTROVA_WINDOWS_DEPS})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTROVA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MinGW runtime is linked in, so the programs and tests run from any folder under
# wine or Windows without libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll
# beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests run through wine; ctest prefixes each test command with it.
find_program(KESTROVA_WINE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTROVA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROVA_WINE})
endif()
