// TempDir moved to tests/common/temp_dir.h; this name stays for the tests
// that still include it from here (tests/frontend).
#pragma once

#include "common/temp_dir.h"
