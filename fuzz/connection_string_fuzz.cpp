// Fuzz target: connection strings through the parser and the Jet
// interpretation.  Any input must parse or raise EDatabaseError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/connection_string.h"
#include "db/db_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto cs = vsu::db::ConnectionString::Parse(text);
    (void)vsu::db::ResolveJetConnection(cs, "/base");
  } catch (const vsu::db::EDatabaseError&) {
  }
  return 0;
}
