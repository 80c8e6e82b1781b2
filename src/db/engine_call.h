// engine_call.h — the one place where engine failures become the layer's
// EDatabaseError (internal to src/db).
//
// Every call into the engine runs inside CallEngine: a JetError, an
// SqlError or any other std::exception is rethrown as EDatabaseError with
// the same message; an EDatabaseError passes through unchanged.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "db/db_error.h"

namespace vsu::db::detail {

template <typename F>
decltype(auto) CallEngine(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const EDatabaseError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw EDatabaseError("Out of memory while reading the database");
  } catch (const std::exception& e) {
    throw EDatabaseError(e.what());
  }
}

}  // namespace vsu::db::detail
