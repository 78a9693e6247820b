# zorvik_bind_lazily(TARGET OBJECTS LIBRARY...): TARGET reaches the functions
# that OBJECTS call in the LIBRARY files through bindings made at their first
# call (cmake/lazy_bindings.sh, linux/platform/pf_lazy_binding.cpp), so those
# libraries load when a feature first needs them instead of at every start.
# Linked --as-needed, a library all of whose functions are bound so is no
# longer a dependency of TARGET; one that still is loads at start as before.
function(zorvik_bind_lazily target objects)
  set(output ${PROJECT_BINARY_DIR}/generated/${target}_lazy_bindings.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/lazy_bindings.sh ${CMAKE_NM} ${CMAKE_READELF} ${output} ${ARGN} -- ${objects}
    DEPENDS ${objects} ${PROJECT_SOURCE_DIR}/cmake/lazy_bindings.sh
    COMMENT "Binding the system libraries of ${target} at first use"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()
