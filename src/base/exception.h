// exception.h — the root of the system's own exceptions.
//
// Every exception class the system defines (the ZIP component's, the
// engine's JetError, the access layer's EDatabaseError, the start-up's
// ComponentError, the settings file's write error) derives from
// vsu::Exception, so a caller can tell "our failure, with a message meant
// for the user" from anything else the standard library throws.
//
// Invariant: what() is UTF-8 text.
#pragma once

#include <stdexcept>
#include <string>

namespace vsu {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vsu
