// Inventory data restore. Until the database layer is wired in, the run has
// no tables to copy and completes at once.
#include "restore/inventory_restore.h"

namespace vsu::restore {

void B_jxcClick(app::TF_VornexUpData& form, app::TComponent& /*sender*/) {
  form.closeOK();
}

}  // namespace vsu::restore
