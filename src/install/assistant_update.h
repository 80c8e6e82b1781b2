// Quotation-assistant update (keyword "V6Ass"): the click handler of the
// hidden button B_ass.
#pragma once

#include "app/form/vornex_up_data.h"

namespace vsu::install {

void B_assClick(app::TF_VornexUpData& form, app::TComponent& sender);

}  // namespace vsu::install
