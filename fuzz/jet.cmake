# Jet engine fuzz targets: one per fuzz/jet_*_fuzz.cpp (page file and
# catalog over whole images, table definitions with rows, index pages).
#
# The engine sources are compiled once into an instrumented library so that
# libFuzzer's coverage reaches every layer a target drives.
file(GLOB VSU_JET_FUZZ_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/jet/*.cpp)
file(GLOB VSU_JET_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/jet_*_fuzz.cpp)

add_library(vsu_jet_fuzz_engine STATIC ${VSU_JET_FUZZ_ENGINE_SOURCES})
target_compile_options(vsu_jet_fuzz_engine PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
# The layers below the engine (files through the platform seam, base).
target_link_libraries(vsu_jet_fuzz_engine PUBLIC vsu_platform vsu_base)

foreach(src ${VSU_JET_FUZZ_TARGETS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE vsu_jet_fuzz_engine)
  target_compile_definitions(${name} PRIVATE VSU_SHARED_DIR="${VSU_SHARED_DIR}")
endforeach()
