// GoogleTest main for the widget tests: one QApplication for the run, the
// settings at their built-in defaults with the palette's system colours.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/app_style.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvin::ResetSettings(korvin::SystemColoursFromPalette());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
