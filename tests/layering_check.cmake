# Fails when a folder of src/ includes a folder above it. The layers depend one way only:
#   core <- theme <- widgets <- views, player <- app <- main.cpp
# Run as a test: cmake -DSOURCE_DIR=<src> -P layering_check.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed_core core)
set(allowed_theme core theme)
set(allowed_widgets core theme widgets)
set(allowed_views core theme widgets views)
set(allowed_player core theme widgets player)

set(violations "")
foreach(folder core theme widgets views player)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](core|theme|widgets|views|player|app)/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "[<\"](core|theme|widgets|views|player|app)/" target "${line}")
      string(REGEX REPLACE "^[<\"]|/$" "" target "${target}")
      if(NOT target IN_LIST allowed_${folder})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(STRIP "${line}" line)
        list(JOIN allowed_${folder} "/, " allowed)
        list(APPEND violations "src/${shown}: ${line} (${folder}/ may include only ${allowed}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " shown)
  message(FATAL_ERROR "Includes against the one-way layering:\n  ${shown}")
endif()
message(STATUS "Layering holds")
