// Quotation-assistant update. Until the ZIP component is wired in, the run
// has nothing to unpack and completes at once.
#include "install/assistant_update.h"

namespace vsu::install {

void B_assClick(app::TF_VornexUpData& form, app::TComponent& /*sender*/) {
  form.closeOK();
}

}  // namespace vsu::install
