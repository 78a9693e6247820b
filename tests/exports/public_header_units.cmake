# Writes, for each source folder, one unit that includes the folder's public
# headers: those that declare a ZORVIK_API name. Run at build time with
# -DROOT=<source tree> -DOUTPUT_DIR=<folder> -DFOLDERS=<a;b;...>, so that a
# header that starts or stops marking names is taken in or left out without a
# new configure. A unit is rewritten only when its text changes.
foreach(folder IN LISTS FOLDERS)
  file(GLOB headers RELATIVE ${ROOT} ${ROOT}/${folder}/*.h)
  list(SORT headers)
  set(text "// Generated: the public headers of ${folder}.\n")
  foreach(header IN LISTS headers)
    file(STRINGS ${ROOT}/${header} marked REGEX "ZORVIK_API" LIMIT_COUNT 1)
    if(marked)
      string(APPEND text "#include \"${header}\"\n")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${folder}" name)
  set(unit ${OUTPUT_DIR}/${name}.cpp)
  set(old "")
  if(EXISTS ${unit})
    file(READ ${unit} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${unit} "${text}")
  endif()
endforeach()
