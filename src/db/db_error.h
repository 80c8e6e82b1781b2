// db_error.h — the one exception class of the database access layer.
//
// Every failing operation of the layer (connection string, open, statement,
// cursor, field access) raises EDatabaseError; its message is the engine's
// message where the engine failed, otherwise a sentence saying what failed.
#pragma once

#include <string>

#include "base/exception.h"

namespace vsu::db {

class EDatabaseError : public vsu::Exception {
 public:
  explicit EDatabaseError(const std::string& message)
      : vsu::Exception(message) {}
};

}  // namespace vsu::db
