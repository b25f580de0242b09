# The include arrows: every quoted include of the hosts, the library, the worksheet library
# and the platform layer must run down the layers, never up or sideways between hosts.
# Only the hosts include the toolkit's headers. Run as
# `cmake -DROOT=<source tree> -P include_arrows.cmake`; prints each include against the
# layers and fails when there is one.
cmake_minimum_required(VERSION 3.25)

# The library's layers, top first; a folder includes its own layer and those below it.
# Folders of one layer include each other freely.
set(LIBRARY_LAYERS
  "src/frame src/host_support" # the exports and the desktop host's internal entries
  "src/tools"                  # editor, trace dialog, transform files, execution
  "src/language src/eval src/builtins" # the core
  "src/errors"                 # the error record, showing errors, printing expressions
  "src/support"                # heap, message boxes, settings, number formatting
  "src/resources"              # message table, dialog templates
  "src/imports"                # the worksheet library's import table
  "src/state"                  # the bottom record: EvalGlobals and library-wide state
)
# Below the library: the platform layer, then the public headers. The worksheet library
# and the platform layer know nothing of the transform library.
set(HOSTS apps/xfrm apps/xfrm-worksheet)
set(HOST_LIBRARIES apps/common) # host-level libraries that every host may link

# Includes that still run against the layers, each with the work that removes it:
# "<file>|<included header>".
set(PENDING
)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P include_arrows.cmake")
endif()

# Rank of each library folder: 0 for the top layer.
set(rank 0)
foreach(layer IN LISTS LIBRARY_LAYERS)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The folder a quoted include names, seen from the folder of the including file: a path
# with a folder part is taken from the tree's root or from src/; a bare name is a public
# header when include/ has it, else a header of the file's own folder (or a generated one).
function(target_folder from header out)
  if(header MATCHES "^(.*)/[^/]+$")
    set(dir "${CMAKE_MATCH_1}")
    if(DEFINED rank_of_src/${dir} OR IS_DIRECTORY "${ROOT}/src/${dir}")
      set(${out} "src/${dir}" PARENT_SCOPE)
    else()
      set(${out} "${dir}" PARENT_SCOPE)
    endif()
  elseif(EXISTS "${ROOT}/include/${header}")
    set(${out} "include" PARENT_SCOPE)
  else()
    set(${out} "${from}" PARENT_SCOPE)
  endif()
endfunction()

# Whether folder `from` may include a header of folder `to`.
function(arrow_allowed from to out)
  set(ok FALSE)
  if(from STREQUAL to OR to STREQUAL "include")
    set(ok TRUE)
    if(from STREQUAL "platform" AND to STREQUAL "include")
      set(ok FALSE) # not even the public types: the platform layer declares its own
    endif()
  elseif(from IN_LIST HOSTS OR from IN_LIST HOST_LIBRARIES)
    # Hosts use the public headers, the platform layer (the desktop host is its
    # toolkit's backend), the host-level libraries and the desktop's internal entries.
    if(to IN_LIST HOST_LIBRARIES OR to STREQUAL "platform" OR to STREQUAL "src/host_support")
      set(ok TRUE)
    endif()
  elseif(DEFINED rank_of_${from})
    if(to STREQUAL "platform")
      set(ok TRUE)
    elseif(DEFINED rank_of_${to} AND NOT rank_of_${to} LESS rank_of_${from})
      set(ok TRUE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE candidates RELATIVE "${ROOT}"
  "${ROOT}/include/*.h" "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp"
  "${ROOT}/dw/*.h" "${ROOT}/dw/*.cpp"
  "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/src/*.y"
  "${ROOT}/apps/*.h" "${ROOT}/apps/*.cpp")
set(violations 0)
set(scanned 0)
foreach(file IN LISTS candidates)
  get_filename_component(from "${file}" DIRECTORY)
  if(from MATCHES "/tests$")
    continue() # a host's tests drive it white-box
  endif()
  math(EXPR scanned "${scanned} + 1")
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    target_folder("${from}" "${header}" to)
    arrow_allowed("${from}" "${to}" ok)
    if(NOT ok AND NOT "${file}|${header}" IN_LIST PENDING)
      message("${file}: includes \"${header}\": ${from} may not include ${to}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
  # Only the hosts know the toolkit: the library, the worksheet library and the platform
  # layer include none of its headers.
  if(NOT from MATCHES "^apps/")
    file(STRINGS "${ROOT}/${file}" toolkit REGEX "^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z]*[>/]")
    foreach(line IN LISTS toolkit)
      string(STRIP "${line}" line)
      message("${file}: ${line}: only a host may include the toolkit")
      math(EXPR violations "${violations} + 1")
    endforeach()
  endif()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "no source files under ${ROOT}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} includes run against the layers (${scanned} files read)")
endif()
message("${scanned} files read, every include runs down the layers")
