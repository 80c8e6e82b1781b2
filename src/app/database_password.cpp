// The database password setting. The factory value below is used only when
// the settings file does not name another; it is never logged or shown.
#include "app/database_password.h"

#include "form/messages.h"
#include "form/vornex_up_data.h"

namespace vsu::app {
namespace {

// The password the shipped catalogue and brand databases carry.
constexpr char kFactoryPassword[] = "◆◇◇◆λ.カ楓翠雲◆◇◆◣◥.瑛.◤◢";

}  // namespace

std::string DatabasePassword(platform::Platform& platform) {
  std::string value;
  try {
    const std::string settings =
        form::ApplicationDirectory(platform.ExecutablePath()) + form::text::kSettingsFileName;
    value = platform.ReadProfileText(kPasswordSection, kPasswordKey, "", settings);
  } catch (const std::exception&) {
    value.clear();
  }
  return value.empty() ? std::string(kFactoryPassword) : value;
}

}  // namespace vsu::app
