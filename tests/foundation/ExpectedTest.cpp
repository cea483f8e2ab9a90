/*
 * Checks that Expected holds either a value or an Error, using two helpers that fail on odd input:
 * half returns the halved number and even returns nothing on success. The tests read both sides,
 * fall back with value_or, move a move-only value out through an rvalue value(), and expect
 * reading the side that is not held to throw InternalInconsistencyException rather than yield a
 * default.
 */
#include "platform/foundation/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quillet;

namespace {
Expected<int> half(int n) {
    // An odd n such as 3 gives an Error with domain "Test", code 1 and text "3 is odd"; an even n
    // such as 4 gives 2.
    if (n % 2 != 0) return Error::make("Test", 1, std::to_string(n) + " is odd");
    return n / 2;
}
Expected<void> even(int n) {
    if (n % 2 != 0) return Error::make("Test", 1, std::to_string(n) + " is odd");
    // An empty brace list builds a successful Expected<void>.
    return {};
}
} // namespace

TEST(Expected, HoldsAValueOrTheErrorThatKeptItFromBeingMade) {
    Expected<int> two = half(4);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, 2);
    EXPECT_EQ(two.value_or(-1), 2);

    Expected<int> odd = half(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().domain, "Test");
    EXPECT_EQ(odd.error().localizedDescription(), "3 is odd");
    EXPECT_EQ(odd.value_or(-1), -1);

    EXPECT_TRUE(even(2));
    ASSERT_FALSE(even(3));
    EXPECT_EQ(even(3).error().code, 1);

    // Values that only move, and members through the arrow.
    Expected<std::unique_ptr<std::string>> text = std::make_unique<std::string>("kept");
    EXPECT_EQ((*text)->size(), 4u);
    // std::move makes text an rvalue, so value() hands over the unique_ptr instead of trying to
    // copy it.
    std::unique_ptr<std::string> taken = std::move(text).value();
    EXPECT_EQ(*taken, "kept");
}

// Reading the wrong side is a programming error, not a quiet default.
TEST(Expected, ReadingTheWrongSideIsAnError) {
    EXPECT_THROW((void)half(3).value(), InternalInconsistencyException);
    EXPECT_THROW((void)*half(3), InternalInconsistencyException);
    EXPECT_THROW((void)half(4).error(), InternalInconsistencyException);
    EXPECT_THROW((void)even(2).error(), InternalInconsistencyException);
}
