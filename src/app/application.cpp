// Program start: window creation, components, FormCreate and FormShow.
#include "app/application.h"

#include "app/components.h"
#include "form/messages.h"
#include "branddata/brand_update.h"
#include "install/assistant_update.h"
#include "install/soft_install.h"
#include "restore/inventory_restore.h"

namespace vsu::app {

void BindUpdateKinds(form::TF_VornexUpData& form) {
  form.B_soft.OnClick = [&form](form::TComponent& sender) { install::B_softClick(form, sender); };
  form.B_data.OnClick = [&form](form::TComponent& sender) { branddata::B_dataClick(form, sender); };
  form.B_jxc.OnClick = [&form](form::TComponent& sender) { restore::B_jxcClick(form, sender); };
  form.B_elc.OnClick = [&form](form::TComponent& sender) { restore::B_jxcClick(form, sender); };
  form.B_ass.OnClick = [&form](form::TComponent& sender) { install::B_assClick(form, sender); };
}

Application::Application(platform::Platform& platform, form::WindowHost& host,
                         std::vector<std::string> params)
    : platform_(platform), host_(host), params_(std::move(params)) {}

Application::~Application() = default;

bool Application::Start() {
  form_ = std::make_unique<form::TF_VornexUpData>(platform_, host_, params_);
  BindUpdateKinds(*form_);
  try {
    CreateComponents(*form_);
  } catch (const std::exception& error) {
    const auto* component_error = dynamic_cast<const ComponentError*>(&error);
    const std::string kind = component_error != nullptr ? component_error->Kind() : "Exception";
    host_.ShowMessageBox("Exception " + kind + " in module VornexSysUp.exe.\n" +
                         form::DisplayedErrorText(error.what()),
                     form::text::kCaptionApplicationError,
                     platform::kMbIconError | platform::kMbTaskModal);
    exit_code_ = 1;
    return false;
  }
  if (!form_->FormCreate()) {
    exit_code_ = 1;
    return false;
  }
  return true;
}

void Application::Show() {
  form_->RunEvent([this] { form_->FormShow(); });
}

}  // namespace vsu::app
