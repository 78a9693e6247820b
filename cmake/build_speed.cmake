# What keeps a clean build plus every test cheap as the engine grows (see
# "Build time" in docs/decisions.md): unity units of a few files per folder,
# precompiled headers, the fastest linker the system has, and ccache when it is
# installed. Nothing here is required: each piece falls back to the plain build.

option(ZORVIK_UNITY "Compile sources in unity units of a few files of one folder each" ON)
set(ZORVIK_UNITY_FILES 8 CACHE STRING "Files per unity unit (the mean; a unit may hold a few more or fewer)")
set(ZORVIK_LINKER "" CACHE STRING "Linker for -fuse-ld (empty: mold, else lld, else the compiler's default)")

# ccache when present, never required. Precompiled headers are only cached with
# this sloppiness, so a plain "ccache" launcher given on the command line gets it
# too.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ZORVIK_CCACHE ccache)
  if(ZORVIK_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZORVIK_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${ZORVIK_CCACHE})
  endif()
endif()
foreach(lang C CXX)
  list(GET CMAKE_${lang}_COMPILER_LAUNCHER 0 launcher)
  get_filename_component(launcher_name "${launcher}" NAME)
  if(launcher_name STREQUAL "ccache")
    set(CMAKE_${lang}_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()

# Linking is done once per test folder, benchmark and fuzz target, each with the
# whole engine: mold, then lld, take a fraction of the default linker's time.
include(CheckLinkerFlag)
if(ZORVIK_LINKER)
  add_link_options(-fuse-ld=${ZORVIK_LINKER})
else()
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} ZORVIK_HAS_LINKER_${linker})
    if(ZORVIK_HAS_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()

# Puts the target's C++ sources into unity units: the files of one folder are
# spread over ceil(files / ZORVIK_UNITY_FILES) units by a hash of their names, so
# adding or removing a file changes one unit, not every unit after it. A file
# that cannot share a unit sets SKIP_UNITY_BUILD_INCLUSION (with a comment why)
# before this is called; generated files outside the source tree stay alone.
function(zorvik_unity target)
  if(NOT ZORVIK_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" generated)
    if(NOT path MATCHES "\\.cpp$" OR NOT inside OR generated OR skip)
      continue()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} "${path}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    math(EXPR units "(${count} + ${ZORVIK_UNITY_FILES} - 1) / ${ZORVIK_UNITY_FILES}")
    foreach(path IN LISTS files_${key})
      get_filename_component(name "${path}" NAME)
      string(SHA1 hash "${name}")
      string(SUBSTRING "${hash}" 0 7 hash)
      math(EXPR unit "0x${hash} % ${units}")
      set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${key}_${unit}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
