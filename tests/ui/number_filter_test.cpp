// The numeric edit filter.
#include "app/ui/number_filter.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace korvin::ui {
namespace {

// At most five digits are kept, the dot not counted: "1.23456" becomes "1.2345". A leading dot
// gains a "0", a second dot is dropped, and integerOnly drops them all.
TEST(NumberFilter, Table) {
    const struct {
        const char* in;
        bool integerOnly;
        const char* out;
    } rows[] = {
        // clang-format off
        {"12a.3.4", false, "12.34"},
        {"12a.3.4", true, "1234"},
        {".5", false, "0.5"},
        {"123456", false, "12345"},
        {"1.23456", false, "1.2345"},
        {".12345", false, "0.1234"},  // the "0" counts as a digit
        {"-1,5", false, "15"},
        {"", false, ""},
        {"abc", false, ""},
        {"1..", false, "1."},
        // clang-format on
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FilterNumberText(QString::fromLatin1(r.in), r.integerOnly),
                  QString::fromLatin1(r.out))
            << r.in;
    }
}

TEST(NumberFilter, EditKeepsFilteredTextWithCaretAtEnd) {
    QLineEdit edit;
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { FilterNumberEdit(&edit, false); });
    // Typed one character at a time, because insert() works at the caret: were it not put back at
    // the end after filtering, later digits would land in the wrong place.
    for (QChar c : QStringLiteral("12a.3.4")) edit.insert(QString(c));
    EXPECT_EQ(edit.text(), QStringLiteral("12.34"));
    EXPECT_EQ(edit.cursorPosition(), 5);
}

}  // namespace
}  // namespace korvin::ui
