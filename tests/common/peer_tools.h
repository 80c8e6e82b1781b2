// Peer tools: programs outside the project that some tests compare our
// readers against (mdbtools' mdb-export and mdb-tables; node with the npm
// package mdb-reader). scripts/setup-debian.sh installs them.
//
// Under CI (the environment variable CI set, and not "0" or "false") every
// peer must be there: a missing one fails the test, so that a broken set-up
// cannot turn a comparison into a silent pass. Elsewhere the test is
// skipped and says which peer is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vsu::testing {

// Whether the tests run under CI (see above).
bool InCi();

}  // namespace vsu::testing

// Ends the current test because the peer named in `what` is unavailable:
// a failure under CI, a skip elsewhere.
#define VSU_PEER_UNAVAILABLE(what)                                                     \
  do {                                                                                 \
    if (::vsu::testing::InCi())                                                        \
      GTEST_FAIL() << "peer tool unavailable under CI: " << (what);                    \
    else                                                                               \
      GTEST_SKIP() << "peer tool unavailable (scripts/setup-debian.sh installs it): " \
                   << (what);                                                          \
  } while (0)
