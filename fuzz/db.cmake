# Fuzz targets of the statement and connection-string parsers (outside input
# reaches both: table names from packages, paths and passwords in strings).
# The parser sources are compiled into each target so that coverage
# instrumentation reaches them.
function(vsu_db_fuzz name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()

vsu_db_fuzz(sql_parser_fuzz
            ${CMAKE_SOURCE_DIR}/src/jet/sql_lexer.cpp ${CMAKE_SOURCE_DIR}/src/jet/sql_parser.cpp)
vsu_db_fuzz(connection_string_fuzz ${CMAKE_SOURCE_DIR}/src/db/connection_string.cpp)
# The connection-string parser maps data-source paths through the file seam.
target_link_libraries(connection_string_fuzz PRIVATE vsu_platform)
