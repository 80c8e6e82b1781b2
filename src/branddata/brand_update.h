// Brand data update (keyword "V4Data"): the click handler of the hidden
// button B_data.
#pragma once

#include "form/vornex_up_data.h"

namespace vsu::branddata {

void B_dataClick(form::TF_VornexUpData& form, form::TComponent& sender);

}  // namespace vsu::branddata
