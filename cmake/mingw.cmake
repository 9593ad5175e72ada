# Cross-builds for Windows with MinGW-w64. ZEV_PROCESSOR is i686 or x86_64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZEV_PROCESSOR})
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEV_PROCESSOR)

find_program(CMAKE_CXX_COMPILER NAMES ${ZEV_PROCESSOR}-w64-mingw32-g++-posix ${ZEV_PROCESSOR}-w64-mingw32-g++ REQUIRED)
set(CMAKE_RC_COMPILER ${ZEV_PROCESSOR}-w64-mingw32-windres)

# tools/with_wine names the loader that belongs to the prefix it has set up.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine)
