// Quotation-assistant update. Until the ZIP component is wired in, the run
// has nothing to unpack and completes at once.
#include "install/assistant_update.h"

namespace vsu::install {

void B_assClick(form::TF_VornexUpData& form, form::TComponent& /*sender*/) {
  form.closeOK();
}

}  // namespace vsu::install
