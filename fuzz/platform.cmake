# Platform fuzz targets: the parsers of outside text that the platform layer
# owns (settings files, command lines), compiled with their sources so that
# coverage reaches them.
set(VSU_PLATFORM_SRC ${CMAKE_SOURCE_DIR}/src/platform)
foreach(name platform_profile_fuzz platform_command_line_fuzz)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
                 ${VSU_PLATFORM_SRC}/private_profile.cpp ${VSU_PLATFORM_SRC}/command_line.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()
