#include <gtest/gtest.h>
TEST(RecordList, Placeholder) {}
