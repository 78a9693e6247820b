# Turns every file below ASSET_DIR into a byte array of a generated C++ source
# (OUTPUT) that defines SSystem::g_moduleProgramResources, the files that
# "assets://name" reads. Run as: cmake -DASSET_DIR=... -DOUTPUT=... -P embed_assets.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ASSET_DIR}" "${ASSET_DIR}/*")
list(SORT files CASE INSENSITIVE)

set(arrays "")
set(entries "")
set(seen "")
set(index 0)
foreach(name IN LISTS files)
  # Names are looked up without regard to case, so two that differ only in
  # case would hide one another.
  string(TOLOWER "${name}" folded)
  if(folded IN_LIST seen)
    message(FATAL_ERROR "assets: \"${name}\" differs from another asset name only in case")
  endif()
  list(APPEND seen "${folded}")

  file(READ "${ASSET_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)
  string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
  # A zero-byte file still needs one element; its size stays 0.
  if(size EQUAL 0)
    set(bytes "0")
  endif()
  string(APPEND arrays "const unsigned char kAsset${index}[] = {\n    ${bytes}};\n")
  string(REPLACE "\\" "\\\\" quoted "${name}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(APPEND entries "    {\"${quoted}\", kAsset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from the assets/ folder by cmake/embed_assets.cmake; do not edit.\n")
string(APPEND text "#include \"common/system/s_resource_file.h\"\n\nnamespace SSystem {\n")
if(index EQUAL 0)
  string(APPEND text "\nconst RESOURCE_MODULE g_moduleProgramResources = {nullptr, 0};\n")
else()
  string(APPEND text "namespace {\n\n${arrays}\nconst RESOURCE_ENTRY kEntries[] = {\n${entries}};\n\n}  // namespace\n\n")
  string(APPEND text "const RESOURCE_MODULE g_moduleProgramResources = {kEntries, ${index}};\n")
endif()
string(APPEND text "\n}  // namespace SSystem\n")

# Rewrite only on change, so an unchanged asset set rebuilds nothing.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
