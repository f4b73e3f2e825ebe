#pragma once
// Test assertions on a data::Status that show its message when it is not
// ok, and take more text with <<: ASSERT_OK(table.go_top()) << "after pack".
#include <gtest/gtest.h>

#include "data/status.h"

namespace cw::testing {

inline ::testing::AssertionResult IsOk(const data::Status& s) {
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.message();
}

}  // namespace cw::testing

#define ASSERT_OK(expr) ASSERT_TRUE(::cw::testing::IsOk(expr)) << #expr
#define EXPECT_OK(expr) EXPECT_TRUE(::cw::testing::IsOk(expr)) << #expr
