# Turns the class list (LIST: one class a line, optionally followed by the
# creation function its registration defines) into a generated C++ source
# (OUTPUT) with the built-in class table of the class factory, sorted by the
# ordinal order of the names. Run as: cmake -DLIST=... -DOUTPUT=... -P object_class_table.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${LIST}" lines REGEX "^[^#]")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^ ]+)( +([^ ]+))?$" matched "${line}")
  if(NOT matched)
    message(FATAL_ERROR "class list: cannot read \"${line}\"")
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name IN_LIST names)
    message(FATAL_ERROR "class list: \"${name}\" appears twice")
  endif()
  list(APPEND names "${name}")
  set(function_of_${name} "${CMAKE_MATCH_3}")
endforeach()
# Names are ASCII: byte order is the ordinal order of their UTF-16 units.
list(SORT names COMPARE STRING)

set(declarations "")
set(entries "")
foreach(name IN LISTS names)
  set(function "${function_of_${name}}")
  if(function)
    string(REGEX MATCH "^(.*)::([^:]+)$" qualified "${function}")
    if(NOT qualified)
      message(FATAL_ERROR "class list: \"${function}\" needs its namespace")
    endif()
    string(APPEND declarations "namespace ${CMAKE_MATCH_1} { VKLObject* ${CMAKE_MATCH_2}(); "
           "const VKLRuntimeClass* ${CMAKE_MATCH_2}Class(); }\n")
    string(APPEND entries "    {u\"${name}\", &${function}, &${function}Class},\n")
  else()
    string(APPEND entries "    {u\"${name}\", nullptr, nullptr},\n")
  endif()
endforeach()
list(LENGTH names count)

set(text "// Generated from ${LIST} by cmake/object_class_table.cmake; do not edit.\n")
string(APPEND text "#include \"common/zorvikgl/zgl_object_table.h\"\n\n${declarations}\n")
string(APPEND text "namespace ZorvikGL {\n\nconst ZGLObjectClassEntry g_zglBuiltInClasses[] = {\n${entries}};\n")
string(APPEND text "const unsigned g_countBuiltInClasses = ${count};\n\n}  // namespace ZorvikGL\n")
file(WRITE "${OUTPUT}" "${text}")
