// Software package installation. Until the catalogue and the ZIP component
// are wired in, the run has nothing to install and completes at once.
#include "install/soft_install.h"

namespace vsu::install {

void B_softClick(form::TF_VornexUpData& form, form::TComponent& /*sender*/) {
  form.closeOK();
}

}  // namespace vsu::install
