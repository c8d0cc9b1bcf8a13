# The include order of the production folders. A file may include its own folder and the folders
# below it in KORVAN_LAYERS, never one above; engine/core/ is part of engine/ but computes only,
# so it never includes console/ or the engine's state; no production file includes tools/,
# tests/, fuzz/ or bench/, which stand outside the order and may include anything.
#
# Included by the top CMakeLists.txt, which runs the check when it configures; also run as a
# script (cmake -DKORVAN_SOURCE_DIR=... -DKORVAN_LAYER_ORDER=a,b,... -DKORVAN_STAMP=... -P this
# file) by the build whenever a production source changes.

# Every refusal as "path:line: why", relative to `root`, in `out`.
function(korvan_layer_violations root layers out)
  set(violations)
  set(outside tools tests fuzz bench)
  list(LENGTH layers layer_count)
  foreach(own IN LISTS layers)
    list(FIND layers ${own} own_level)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${root}/${own}/*.h" "${root}/${own}/*.cpp")
    list(SORT sources)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative "${root}" "${source}")
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
      if(NOT includes)
        continue()
      endif()
      set(in_core FALSE)
      if(relative MATCHES "^engine/core/")
        set(in_core TRUE)
      endif()
      file(READ "${source}" text)
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" folder "${line}")
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
        set(why "")
        list(FIND layers ${folder} level)
        list(FIND outside ${folder} outside_level)
        if(outside_level GREATER -1)
          set(why "includes ${folder}/, which production never includes")
        elseif(level GREATER own_level)
          set(why "${own}/ includes ${folder}/, which stands above it")
        elseif(in_core AND (folder STREQUAL "console" OR included STREQUAL "engine/engine_state.h"))
          set(why "engine/core/ computes only and never includes ${included}")
        endif()
        if(why)
          # The line number: the line ends before the first place the line stands.
          string(FIND "${text}" "${line}" at)
          string(SUBSTRING "${text}" 0 ${at} before)
          string(REGEX MATCHALL "\n" line_ends "${before}")
          list(LENGTH line_ends line_number)
          math(EXPR line_number "${line_number} + 1")
          list(APPEND violations "${relative}:${line_number}: ${why}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${violations}" PARENT_SCOPE)
endfunction()

# Fails with every refusal listed.
function(korvan_check_layers root layers)
  korvan_layer_violations("${root}" "${layers}" violations)
  if(violations)
    list(JOIN violations "\n  " listed)
    string(REPLACE ";" " < " order "${layers}")
    message(FATAL_ERROR "Includes against the order of the layers (${order}):\n  ${listed}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KORVAN_LAYER_ORDER)
  string(REPLACE "," ";" layer_order "${KORVAN_LAYER_ORDER}")
  korvan_check_layers("${KORVAN_SOURCE_DIR}" "${layer_order}")
  file(TOUCH "${KORVAN_STAMP}")
endif()
