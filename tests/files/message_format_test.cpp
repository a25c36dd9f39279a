// Safe formatting of message texts that a site may have edited.
#include "app/files/message_format.h"

#include <gtest/gtest.h>

namespace korvin {
namespace {

TEST(MessageFormatTest, SubstitutesOnlyTheReferenceConversions) {
    const QString s1 = QStringLiteral("%s");
    const QString d1 = QStringLiteral("Block No. %d");
    const QString sd = QStringLiteral("%s then %d");
    struct Row {
        const char* text;
        QString reference;
        std::vector<FormatArg> args;
        const char* expected;
    };
    const Row rows[] = {
        {"Failed to send %s, retry.",
         s1,
         {QStringLiteral("USB Data")},
         "Failed to send USB Data, retry."},
        {"Block No. %d", d1, {3LL}, "Block No. 3"},
        {"Block %d of -", d1, {-42LL}, "Block -42 of -"},
        // A site text with more conversions than the default: the extra ones stay literal.
        {"%s %s %s", s1, {QStringLiteral("a")}, "a %s %s"},
        // Wrong kind: a %d where the default has %s stays literal and takes nothing.
        {"%d / %s", s1, {QStringLiteral("x")}, "%d / x"},
        {"%s", d1, {5LL}, "%s"},
        // Conversions the formatter never substitutes.
        {"%n%x%p%f%c", s1, {QStringLiteral("x")}, "%n%x%p%f%c"},
        {"%5d %-10s %.3s %ls %lld", sd, {QStringLiteral("a"), 1LL}, "%5d %-10s %.3s %ls %lld"},
        {"%999999999s", s1, {QStringLiteral("a")}, "%999999999s"},
        // Percent signs.
        {"100%% of %s", s1, {QStringLiteral("x")}, "100% of x"},
        {"ends with %", s1, {QStringLiteral("x")}, "ends with %"},
        {"%", s1, {}, "%"},
        // Fewer arguments than conversions, and no conversions at all.
        {"%s and %d", sd, {QStringLiteral("only")}, "only and %d"},
        {"no conversions", sd, {QStringLiteral("a"), 1LL}, "no conversions"},
        // Order follows the reference; %i counts as an integer.
        {"%s:%i", sd, {QStringLiteral("k"), 7LL}, "k:7"},
        {"%s%s", sd, {QStringLiteral("k"), 7LL}, "k%s"},
        // Two texts as in the file-write message.
        {"%s\n%s",
         QStringLiteral("The file %s could not be written.\n%s"),
         {QStringLiteral("a.csv"), QStringLiteral("Disk full")},
         "a.csv\nDisk full"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FormatText(QString::fromUtf8(row.text), row.reference, row.args).toStdString(),
                  row.expected)
            << row.text;
    }
}

TEST(MessageFormatTest, ArgumentTextIsNotReinterpreted) {
    // An argument that itself holds conversions is copied as it is.
    EXPECT_EQ(FormatText(QStringLiteral("<%s>"), QStringLiteral("%s"), {QStringLiteral("%s%d%%")}),
              QStringLiteral("<%s%d%%>"));
}

}  // namespace
}  // namespace korvin
