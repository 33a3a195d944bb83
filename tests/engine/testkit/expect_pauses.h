#pragma once
// The clock's recorded pauses, compared one by one.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace engine_test {

inline void expect_pauses(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "pause " << i;
}

}  // namespace engine_test
