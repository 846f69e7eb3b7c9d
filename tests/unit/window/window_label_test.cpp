/*
 * Checks which window labels is_valid_window_label accepts; an empty label, a trailing newline and
 * a non-ASCII letter such as ñ are refused.
 */
#include <gtest/gtest.h>

#include "window/shell_window.hpp"

namespace orvalis {
namespace {

TEST(WindowLabel, OnlyAlphanumericsDashSlashColonAndUnderscore) {
  for (const char* ok : {"main", "Main2", "a-b_c", "panel/1", "core:x"})
    EXPECT_TRUE(is_valid_window_label(ok)) << ok;
  for (const char* bad : {"", "main window", "ventaña", "a.b", "x\n", "a*"})
    EXPECT_FALSE(is_valid_window_label(bad)) << bad;
}

}  // namespace
}  // namespace orvalis
