# One static library per subsystem folder: every .cpp/.c below src/<name>/ is a source.
# A folder may add a file deps.cmake to link Debian libraries:
# it runs with the variable RUNNER_TARGET set to the subsystem's library target.

# The folder names of a layers file: one a line, '#' starts a comment.
function(runner_read_layers out file)
  file(STRINGS ${file} lines)
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND names ${line})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# below: the subsystem of the layer under this one (empty for the lowest), linked publicly.
function(runner_add_subsystem name below)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.c)
  set(target rt_${name})
  if(NOT srcs)
    # A subsystem with no code yet still gives a library, so that everything links alike.
    set(srcs ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "// ${name}: no code yet\n")
  endif()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC runner_flags)
  if(below)
    target_link_libraries(${target} PUBLIC rt_${below})
  endif()
  set(RUNNER_TARGET ${target})
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/${name}/deps.cmake)
    include(${CMAKE_SOURCE_DIR}/src/${name}/deps.cmake)
  endif()
  set_property(GLOBAL APPEND PROPERTY RUNNER_SUBSYSTEM_TARGETS ${target})
endfunction()

# The whole program: the top subsystem's library, which links the one below it and so on down
# to core. No library calls a higher one (a lower layer reaches up only through hooks the
# higher one fills at start-up), so the plain order resolves every call.
function(runner_link_all name)
  get_property(targets GLOBAL PROPERTY RUNNER_SUBSYSTEM_TARGETS)
  add_library(${name} INTERFACE)
  list(GET targets -1 top)
  target_link_libraries(${name} INTERFACE ${top} runner_flags)
endfunction()
