# ZIP component fuzz targets: the entry decoders here; the directory reader's
# target belongs in this file too.
#
# The decoder sources are compiled into each decoder target, so that
# libFuzzer's coverage instrumentation reaches them without instrumenting the
# whole component library.
set(VSU_ZIP_SRC ${CMAKE_SOURCE_DIR}/src/zip)
find_package(ZLIB REQUIRED)
find_library(VSU_FUZZ_LIBDEFLATE NAMES deflate libdeflate)

function(vsu_zip_decoder_fuzz name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${ARGN}
                 ${VSU_ZIP_SRC}/zip_errors.cpp ${VSU_ZIP_SRC}/crc32.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
  if(VSU_FUZZ_LIBDEFLATE)
    target_link_libraries(${name} PRIVATE ${VSU_FUZZ_LIBDEFLATE})
    target_compile_definitions(${name} PRIVATE VSU_HAVE_LIBDEFLATE=1)
  endif()
endfunction()

vsu_zip_decoder_fuzz(zip_unshrink_fuzz ${VSU_ZIP_SRC}/unshrink.cpp)
vsu_zip_decoder_fuzz(zip_unreduce_fuzz ${VSU_ZIP_SRC}/unreduce.cpp)
vsu_zip_decoder_fuzz(zip_explode_fuzz ${VSU_ZIP_SRC}/explode.cpp)
vsu_zip_decoder_fuzz(zip_inflate_fuzz ${VSU_ZIP_SRC}/inflate.cpp ${VSU_ZIP_SRC}/inflate_pipeline.cpp)

# The directory reader and the extractor on whole archives: every source of
# the component is compiled in, so coverage reaches the records, the loader,
# the recovery scan and the output step as well as the decoders.
file(GLOB VSU_ZIP_ALL_SOURCES ${VSU_ZIP_SRC}/*.cpp)
add_executable(zip_directory_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/zip_directory_fuzz.cpp ${VSU_ZIP_ALL_SOURCES})
# Undefined behaviour ends the run (a finding), as a crash does.
target_compile_options(zip_directory_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
target_link_options(zip_directory_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
# Files go through the platform's file seam (not instrumented: the findings
# sought are the component's).
target_link_libraries(zip_directory_fuzz PRIVATE ZLIB::ZLIB vsu_platform)
if(VSU_FUZZ_LIBDEFLATE)
  target_link_libraries(zip_directory_fuzz PRIVATE ${VSU_FUZZ_LIBDEFLATE})
  target_compile_definitions(zip_directory_fuzz PRIVATE VSU_HAVE_LIBDEFLATE=1)
endif()
