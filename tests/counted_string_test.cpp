#include <gtest/gtest.h>

#include "base/counted_string.h"

TEST(CountedString, AppendsCutsAndCompares) {
    CountedString<5> s{};
    s.assign("abcdefg");
    EXPECT_EQ(s.length, 5);
    EXPECT_TRUE(s.equals("abcde"));
    EXPECT_FALSE(s.equals("abcd"));
    s.clear();
    s.append_number(0);
    EXPECT_TRUE(s.equals("0"));
    s.clear();
    s.append_number(65535);
    EXPECT_TRUE(s.equals("65535"));
    constexpr auto fixed = counted("Hello.");
    EXPECT_EQ(fixed.length, 6);
    CountedString<255> big{};
    big.assign(fixed);
    EXPECT_TRUE(big.equals(fixed));
    // 6 and 300 characters would make 306; the length must stay at 255, not wrap round.
    for (int i = 0; i < 300; ++i) big.append('x');
    EXPECT_EQ(big.length, 255);
}
