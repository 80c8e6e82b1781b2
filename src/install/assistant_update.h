// Quotation-assistant update (keyword "V6Ass"): the click handler of the
// hidden button B_ass.
#pragma once

#include "form/vornex_up_data.h"

namespace vsu::install {

void B_assClick(form::TF_VornexUpData& form, form::TComponent& sender);

}  // namespace vsu::install
