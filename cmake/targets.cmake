# The kinds of target that the project has. In all of them USES names libraries to link, and NEEDS names targets that
# must be built but are found at run time (DLLs, streams).

# One folder of src/. Its sub-folders add their files with target_sources.
function(zev_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_USES})
endfunction()

# An example or a benchmark, in bin/.
function(zev_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;NEEDS")
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_USES})
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
endfunction()

# PoCL's kernel cache is not safe for processes that build one program at the same time: one of them can fail the
# build, or abort inside PoCL. So each test has a cache of its own.
function(zev_give_own_kernel_cache test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "POCL_CACHE_DIR=${PROJECT_BINARY_DIR}/pocl-cache/${test}")
endfunction()

# The time after which CTest ends a test. Half a minute earlier tools/wine prints the stacks of a program still running,
# which its own watchdog cannot do once it is on its way out.
function(zev_limit_test test seconds)
  math(EXPR stacks_after "${seconds} - 30")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ZEV_STACKS_AFTER=${stacks_after}")
endfunction()

# A GoogleTest program, in bin/ beside the emulated driver.
#   SHARDS n       runs as n processes side by side
#   REGISTRY       changes the registry, so no other such program runs at the same time
#   OPENCL         needs the OpenCL run-time, which only x64 has
#   REAL_DIRECT3D  lies apart from the emulator and meets Wine's own Direct3D; needs an X server, which only x64 has
function(zev_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "REGISTRY;OPENCL;REAL_DIRECT3D" "SHARDS" "SOURCES;USES;NEEDS")
  zev_add_program(${name} SOURCES ${arg_SOURCES} USES zev_test_support ${arg_USES} NEEDS ${arg_NEEDS})
  target_compile_options(${name} PRIVATE -O1)
  if(arg_REAL_DIRECT3D)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin-without-emulator)
  endif()
  if(ZEV_BITS EQUAL 32 AND (arg_OPENCL OR arg_REAL_DIRECT3D))
    return()
  endif()

  if(NOT arg_SHARDS)
    set(arg_SHARDS 1)
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(test ${name})
    if(last GREATER 0)
      string(APPEND test .${index})
    endif()
    add_test(NAME ${test} COMMAND ${name})
    # The program's own watchdog names a case that hangs; this limit is for a process that cannot even do that.
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${index}")
    zev_limit_test(${test} 900)
    zev_give_own_kernel_cache(${test})
    if(arg_REGISTRY)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK registry)
    endif()
  endforeach()
endfunction()

# NAME_fuzzer, from fuzz/NAME_fuzzer.cpp, and a test that replays the seeds in fuzz/corpus/NAME/.
function(zev_add_fuzzer name)
  zev_add_program(${name}_fuzzer SOURCES ${name}_fuzzer.cpp ${ARGN})
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name}_fuzzer COMMAND ${name}_fuzzer -runs=0 ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  zev_limit_test(${name}_fuzzer 120)
endfunction()

# zev_add_stream(TARGET FILE FFMPEG_ARGUMENTS...): has FFmpeg encode streams/FILE before TARGET is built, and puts its
# packets and FFmpeg's own account of it beside it, for tests/support/streams.h to read.
function(zev_add_stream target file)
  set(stream ${PROJECT_BINARY_DIR}/streams/${file})
  add_custom_command(
    OUTPUT ${stream}.packets
    COMMAND ${PROJECT_SOURCE_DIR}/tools/make_stream ${stream} ${ARGN}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_stream ${PROJECT_SOURCE_DIR}/tools/split_packets.py
    COMMENT "Encoding ${file}"
    VERBATIM)
  add_custom_target(stream_${file} DEPENDS ${stream}.packets)
  add_dependencies(${target} stream_${file})
endfunction()

# Debian installs these header-only libraries among the machine's own headers, which a cross-build must not see.
function(zev_import_headers name)
  set(folder ${PROJECT_BINARY_DIR}/imported/${name})
  foreach(header IN LISTS ARGN)
    configure_file(/usr/include/${header} ${folder}/${header} COPYONLY)
  endforeach()
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${folder})
endfunction()

if(WIN32)
  zev_import_headers(zev_opencl_headers CL/cl.h CL/cl_platform.h CL/cl_version.h CL/cl_d3d11.h CL/cl_dx9_media_sharing.h)
  target_compile_definitions(zev_opencl_headers INTERFACE CL_TARGET_OPENCL_VERSION=120)
  zev_import_headers(zev_stb_headers stb/stb_image.h)
endif()
