// The headers most widget tests include, compiled once per build for every
// test that links GoogleTest and Qt Widgets (cmake/KorvinPch.cmake).
// Only standard, GoogleTest and Qt headers: what a test includes itself
// stays in the test.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cmake/pch/qt.h"
