// Making the window's database and ZIP components, and opening the brand
// list connection ADOConn_pingpai while the window is created.
//
// The window owns the components; this is where they get their settings.
#pragma once

#include <string>

#include "base/exception.h"

#include "form/vornex_up_data.h"

namespace vsu::app {

// A failure while the window's components are created; `kind` names it in
// the "Application Error" box.
class ComponentError : public vsu::Exception {
 public:
  ComponentError(std::string kind, const std::string& message)
      : vsu::Exception(message), kind_(std::move(kind)) {}
  const std::string& Kind() const { return kind_; }

 private:
  std::string kind_;
};

// Creates the components with their settings and opens ADOConn_pingpai.
// Raises ComponentError when the connection cannot be opened.
void CreateComponents(form::TF_VornexUpData& form);

// The three connection strings of the window (items joined by ";"). The
// password is written so that the string reads back to exactly it: the
// local string always has it in double quotes, the other two bare unless
// it holds a ";", a quote or edge blanks (db/connection_string.h).
std::string ConnectionStringLocal(const std::string& password);
std::string ConnectionStringWeb(const std::string& password);
std::string ConnectionStringPingpai(const std::string& password);

}  // namespace vsu::app
