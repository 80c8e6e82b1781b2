// Inventory data restore (keywords "V4Jxc" and "V4Elc"): the click handler
// shared by the hidden buttons B_jxc (Tag 1) and B_elc (Tag 2).
#pragma once

#include "form/vornex_up_data.h"

namespace vsu::restore {

// `sender` is the clicked button; its Tag selects the variant.
void B_jxcClick(form::TF_VornexUpData& form, form::TComponent& sender);

}  // namespace vsu::restore
