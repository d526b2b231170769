// run/line_input_test.cc
#include "run/line_input.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) { SUCCEED(); }
