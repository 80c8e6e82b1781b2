// db_error.h — the one exception class of the database access layer.
//
// Every failing operation of the layer (connection string, open, statement,
// cursor, field access) raises EDatabaseError; its message is the engine's
// message where the engine failed, otherwise a sentence saying what failed.
#pragma once

#include <stdexcept>
#include <string>

namespace vsu::db {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message)
      : std::runtime_error(message) {}
};

}  // namespace vsu::db
