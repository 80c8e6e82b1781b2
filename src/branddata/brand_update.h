// Brand data update (keyword "V4Data"): the click handler of the hidden
// button B_data.
#pragma once

#include "app/form/vornex_up_data.h"

namespace vsu::branddata {

void B_dataClick(app::TF_VornexUpData& form, app::TComponent& sender);

}  // namespace vsu::branddata
