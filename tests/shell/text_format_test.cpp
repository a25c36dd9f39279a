// Catalogue texts that a site may have edited, formatted against their
// built-in defaults.
#include "app/shell/text_format.h"

#include <gtest/gtest.h>

#include "app/shell/catalogue.h"

namespace korvin {
namespace {

TEST(TextFormatTest, CatalogueTextsFormatAgainstTheirDefaults) {
    ResetTexts();
    EXPECT_EQ(FormatAppText(TextId::MESSAGE_BLOCK_NO, {12LL}), QStringLiteral("Block No. 12"));
    EXPECT_EQ(FormatAppText(TextId::MESSAGE_FAIL_RECV, {QStringLiteral("USB Data")}),
              QStringLiteral("Failed to receive USB Data, Please check peripherals and retry."));
    SetAppText(TextId::MESSAGE_BLOCK_NO, QStringLiteral("%s Nr. %d %d"));
    EXPECT_EQ(FormatAppText(TextId::MESSAGE_BLOCK_NO, {12LL}), QStringLiteral("%s Nr. 12 %d"));
    ResetTexts();
}

}  // namespace
}  // namespace korvin
