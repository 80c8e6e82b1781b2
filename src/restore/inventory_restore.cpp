// Inventory data restore. Until the database layer is wired in, the run has
// no tables to copy and completes at once.
#include "restore/inventory_restore.h"

namespace vsu::restore {

void B_jxcClick(form::TF_VornexUpData& form, form::TComponent& /*sender*/) {
  form.closeOK();
}

}  // namespace vsu::restore
