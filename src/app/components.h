// Making the window's database and ZIP components, and opening the brand
// list connection ADOConn_pingpai while the window is created.
//
// This is the one place of the program that knows the component classes of
// the database and ZIP layers; the form holds them through Owned<T>.
#pragma once

#include <stdexcept>
#include <string>

#include "app/form/vornex_up_data.h"

namespace vsu::app {

// A failure while the window's components are created; `kind` names it in
// the "Application Error" box.
class ComponentError : public std::runtime_error {
 public:
  ComponentError(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& Kind() const { return kind_; }

 private:
  std::string kind_;
};

// Creates the components with their settings and opens ADOConn_pingpai.
// Raises ComponentError when the connection cannot be opened.
void CreateComponents(TF_VornexUpData& form);

// The three connection strings of the window (items joined by ";").
std::string ConnectionStringLocal(const std::string& password);
std::string ConnectionStringWeb(const std::string& password);
std::string ConnectionStringPingpai(const std::string& password);

}  // namespace vsu::app
