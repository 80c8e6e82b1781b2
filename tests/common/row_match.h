// Order-free comparison of a table's rows as read by a peer reader and by
// us. Readers emit rows that were moved (overflow rows) in different
// orders, so rows are matched as a multiset: each of the peer's rows must
// equal a distinct row of ours.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vsu::testing {

// `equal(t, k)`: whether the peer's row t equals our row k; `describe(t)`:
// the peer's row t as text for a failure message. Adds a test failure for
// each of the first three peer rows without a match (naming `peer`) and
// returns how many had none.
template <class Equal, class Describe>
size_t CountUnmatchedRows(size_t their_rows, size_t our_rows, Equal equal, Describe describe,
                          const std::string& peer) {
  std::vector<bool> used(our_rows, false);
  size_t unmatched = 0;
  for (size_t t = 0; t < their_rows; ++t) {
    bool found = false;
    for (size_t k = 0; k < our_rows && !found; ++k) {
      if (used[k] || !equal(t, k)) continue;
      used[k] = found = true;
    }
    if (!found && ++unmatched <= 3) ADD_FAILURE() << peer << " row not read by us: " << describe(t);
  }
  return unmatched;
}

}  // namespace vsu::testing
