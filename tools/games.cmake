# runner_add_games(SOURCE_DIR OUTPUT_DIR): every SOURCE_DIR/X.game becomes OUTPUT_DIR/X.unx,
# built by mkgame and checked by gamedump, all under the target `games` (part of ALL).
# Every test executable depends on `games`, so tests find the files fresh.

function(runner_add_games source_dir output_dir)
  file(GLOB descriptions CONFIGURE_DEPENDS ${source_dir}/*.game)
  set(outputs)
  foreach(desc IN LISTS descriptions)
    get_filename_component(stem ${desc} NAME_WE)
    set(out ${output_dir}/${stem}.unx)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
      COMMAND $<TARGET_FILE:mkgame> ${desc} -o ${out}
      COMMAND $<TARGET_FILE:gamedump> --check ${out}
      DEPENDS ${desc} mkgame gamedump
      COMMENT "Making game ${stem}.unx"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(games ALL DEPENDS ${outputs})
  # The tests are defined after this directory; attach them once the whole tree is read.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _runner_games_for_tests)
endfunction()

function(_runner_games_for_tests)
  if(NOT RUNNER_TESTS OR NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/tests OR NOT TARGET games)
    return()
  endif()
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    if(t MATCHES "^test_")
      add_dependencies(${t} games)
    endif()
  endforeach()
endfunction()
