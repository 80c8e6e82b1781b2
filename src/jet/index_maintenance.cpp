// index_maintenance.cpp — index upkeep after row changes (see
// index_maintenance.h). Not written yet: tables with indexes are refused.
#include "jet/index_maintenance.h"

#include "jet/jet_error.h"

namespace vsu::jet {

void RebuildIndexes(PageWriter&, PageFile&, const TableDef& def, const std::string& file) {
  throw JetUsageError(file, "table " + def.name + " has indexes, and indexes are not maintained yet");
}

}  // namespace vsu::jet
