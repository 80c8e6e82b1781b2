// Brand data update. Until the database layer is wired in, the run has no
// catalogue rows to visit and completes at once.
#include "branddata/brand_update.h"

namespace vsu::branddata {

void B_dataClick(form::TF_VornexUpData& form, form::TComponent& /*sender*/) {
  form.closeOK();
}

}  // namespace vsu::branddata
