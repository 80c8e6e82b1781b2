// Software package installation (keyword "V4Soft"): the click handler of
// the hidden button B_soft.
#pragma once

#include "form/vornex_up_data.h"

namespace vsu::install {

// Installs the packages the local catalogue marks, then closeOK.
void B_softClick(form::TF_VornexUpData& form, form::TComponent& sender);

}  // namespace vsu::install
