// The headers most tests include, compiled once per build for every test
// that links GoogleTest (cmake/KorvinPch.cmake).  Only standard and
// GoogleTest headers: what a test includes itself stays in the test.
#pragma once

#include <gtest/gtest.h>

#include "cmake/pch/std.h"
