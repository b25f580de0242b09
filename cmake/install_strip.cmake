# Strips the programs and libraries that an install puts down, as `cmake --install --strip`
# does, in every build but Debug: the debug information stays in the build tree.
option(XFRM_INSTALL_STRIP "Strip installed programs and libraries outside Debug builds" ON)
if(XFRM_INSTALL_STRIP)
  # Runs before every other install rule, which read the variable as they go.
  install(CODE [[
    if(NOT DEFINED CMAKE_INSTALL_DO_STRIP AND NOT CMAKE_INSTALL_CONFIG_NAME STREQUAL "Debug")
      set(CMAKE_INSTALL_DO_STRIP TRUE)
    endif()]])
endif()
