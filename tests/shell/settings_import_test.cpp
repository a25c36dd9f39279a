// Import of registry-export files into the profile.
#include "app/shell/settings_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cstring>

#include "app/shell/profile.h"
#include "app/shell/settings.h"

namespace korvin {
namespace {

// Writes each UTF-16 unit low byte first after the mark FF FE, so the euro sign U+20AC becomes AC
// 20. A character beyond U+FFFF would go out as its two surrogate units.
QByteArray Utf16WithBom(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// A text entry has the number 0 and an entry from Number() has an empty text, so the field that a
// kind does not use has one fixed value in the expected lists.
ImportEntry Text(const char* section, const char* name, const QString& text) {
    return ImportEntry{QString::fromUtf8(section), QString::fromUtf8(name), false, 0, text};
}
ImportEntry Number(const char* section, const char* name, int n) {
    return ImportEntry{QString::fromUtf8(section), QString::fromUtf8(name), true, n, QString()};
}

// Six entries in three sections. A doubled backslash here is a single one in the file, so the last
// value reads there as two backslashes, a space, a quote and then ms with the closing quote. The
// big-endian test counts these entries, so adding one changes its number too.
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\BUTTON]\r\n"
    "\"EXIT\"=\"&Ende\"\r\n"
    "\"MAIN\"=\"\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\APP]\r\n"
    "\"CAP_FONT_SIZE\"=dword:00000014\r\n"
    "\"COLOR_TAB_I1_R\"=dword:ffffffff\r\n"
    "\"NUM_FONT_NAME\"=\"Courier New\"\r\n"
    "[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\CAPTION]\r\n"
    "\"Display Hold(ms)\"=\"Hold \\\\ \"ms\"\r\n";

// The dword digits are hexadecimal and the result is signed: 00000014 is 1 * 16 + 4 = 20, and
// ffffffff is -1. An empty value still makes an entry, so MAIN must appear with an empty text
// rather than be left out.
TEST(SettingsImportTest, ReadsTextsAndNumbers) {
    const std::vector<ImportEntry> expected = {
        Text("BUTTON", "EXIT", QStringLiteral("&Ende")),
        Text("BUTTON", "MAIN", QString()),
        Number("APP", "CAP_FONT_SIZE", 20),
        Number("APP", "COLOR_TAB_I1_R", -1),
        Text("APP", "NUM_FONT_NAME", QStringLiteral("Courier New")),
        // No escapes: the value ends at the next quote, backslashes stay.
        Text("CAPTION", "Display Hold(ms)", QStringLiteral("Hold \\\\ ")),
    };
    EXPECT_EQ(ParseSettingsExport(QByteArray(kExport)), expected);
}

TEST(SettingsImportTest, AnsiAndUtf16GiveTheSameEntries) {
    const QString text = QStringLiteral(
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\W_MAIN]\r\n"
        "\"TITLE\"=\"KORVIN : Hauptfenster "
        "\u00e4\u00f6\u00fc\"\r\n\"COLOR_BG_R\"=dword:0000012c\r\n");
    // Every character of the text is below U+0100, so the cast to one byte loses nothing. The
    // three accented letters become E4 F6 FC, which is not valid UTF-8, so the parser has to take
    // these bytes as the 8-bit page and yet recognise the UTF-8 copy below.
    QByteArray ansi;
    for (const QChar c : text) ansi.append(static_cast<char>(c.unicode()));  // Latin-1 bytes
    const std::vector<ImportEntry> fromAnsi = ParseSettingsExport(ansi);
    const std::vector<ImportEntry> fromUtf8 = ParseSettingsExport(text.toUtf8());
    const std::vector<ImportEntry> fromUtf16 = ParseSettingsExport(Utf16WithBom(text));
    ASSERT_EQ(fromAnsi.size(), 2u);
    EXPECT_EQ(fromAnsi[0].text, QStringLiteral("KORVIN : Hauptfenster \u00e4\u00f6\u00fc"));
    // 0000012c is 1 * 256 + 2 * 16 + 12 = 300; the parser passes the number on as it is, without a
    // limit of 255.
    EXPECT_EQ(fromAnsi[1], Number("W_MAIN", "COLOR_BG_R", 300));
    EXPECT_EQ(fromUtf16, fromAnsi);
    EXPECT_EQ(fromUtf8, fromAnsi);
    // The 8-bit page is Windows-1252: 0x80 is the euro sign.
    EXPECT_EQ(DecodeExportText(QByteArray("\x80\x93", 2)), QStringLiteral("\u20ac\u201c"));
    // Either first byte of a byte-order mark selects UTF-16, FE FF big-endian
    // and any other little-endian; an odd last byte is dropped.
    EXPECT_EQ(DecodeExportText(QByteArray("\xFF\xFE"
                                          "A\0B\0C",
                                          7)),
              QStringLiteral("AB"));
    // After the mark come 00 41 and 00 42, read high byte first as A and B, and a single 00 that
    // makes no full unit.
    EXPECT_EQ(DecodeExportText(QByteArray("\xFE\xFF"
                                          "\0A\0B\0",
                                          7)),
              QStringLiteral("AB"));
    // The second byte is not that of a mark, yet FE alone selects UTF-16, and both bytes are
    // skipped: 41 00 is A, 42 00 is B, and the lone 43 is dropped. The literal is split because a
    // hex escape would take the A as one more digit, and the length is given because the data
    // holds zero bytes.
    EXPECT_EQ(DecodeExportText(QByteArray("\xFE\x00"
                                          "A\0B\0C",
                                          7)),
              QStringLiteral("AB"));
}

// The registry editor writes little-endian; a file saved big-endian with
// its byte-order mark holds the same entries.
TEST(SettingsImportTest, BigEndianUtf16GivesTheSameEntries) {
    // The added line follows the CAPTION entry and so joins that section as the seventh entry. Its
    // euro sign has two non-zero bytes, so reading them in the wrong order would give another
    // character.
    const QString text = QString::fromUtf8(kExport) + QStringLiteral("\"T\"=\"\u00e4\u20ac\"\r\n");
    QByteArray bigEndian("\xFE\xFF", 2);
    for (const QChar c : text) {
        // High byte first, the reverse of Utf16WithBom: U+20AC goes out as 20 AC.
        bigEndian.append(static_cast<char>(c.unicode() >> 8));
        bigEndian.append(static_cast<char>(c.unicode() & 0xFF));
    }
    const std::vector<ImportEntry> expected = ParseSettingsExport(Utf16WithBom(text));
    // The expected list comes from the parser itself, so its size is checked first; otherwise two
    // empty lists would pass as equal.
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(ParseSettingsExport(bigEndian), expected);
}

TEST(SettingsImportTest, KeyLinesSelectTheSectionAfterTheFourthLevel) {
    struct Row {
        const char* name;
        const char* file;
        std::vector<ImportEntry> expected;
    };
    // The first four levels are skipped whatever they are called, and the rest is the section,
    // with deeper levels joined by a backslash. A key line with only four levels leaves the
    // current section as it was, so K still goes to APP. The last character of a key line is
    // dropped without a look at what it is: a space in place of the bracket gives APP too. Without
    // a section, entries are lost.
    const Row rows[] = {
        {"FiveLevels", "[H\\S\\M\\A\\APP]\n\"K\"=\"v\"\n", {Text("APP", "K", "v")}},
        {"FirstLevelsIgnored", "[X\\Y\\Z\\W\\BUTTON]\n\"K\"=\"v\"\n", {Text("BUTTON", "K", "v")}},
        {"FourLevelsKeepSection",
         "[H\\S\\M\\A\\APP]\n[H\\S\\M\\A]\n\"K\"=\"v\"\n",
         {Text("APP", "K", "v")}},
        {"FourLevelsFirstIgnored", "[H\\S\\M\\A]\n\"K\"=\"v\"\n", {}},
        {"EntryBeforeAnySection", "\"K\"=\"v\"\n[H\\S\\M\\A\\APP]\n", {}},
        {"SixLevelsNest", "[H\\S\\M\\A\\APP\\SUB]\n\"K\"=\"v\"\n", {Text("APP\\SUB", "K", "v")}},
        {"LastCharacterDropped", "[H\\S\\M\\A\\APP \n\"K\"=\"v\"\n", {Text("APP", "K", "v")}},
        {"EmptySectionIsNone", "[H\\S\\M\\A\\]\n\"K\"=\"v\"\n", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseSettingsExport(QByteArray(row.file)), row.expected) << row.name;
    }
}

TEST(SettingsImportTest, LineEndsAndMalformedEntries) {
    struct Row {
        const char* name;
        const char* file;
        std::vector<ImportEntry> expected;
    };
    // Stands before each row's text, so whatever entry comes through belongs to APP.
    const char* head = "[H\\S\\M\\A\\APP]\n";
    // A line counts only once its break is seen, so B is lost in the first row. A missing closing
    // quote costs its own line alone. In NameWithoutClosingQuote the next quote comes after the
    // equals sign, so no value follows it. A dword takes up to eight hex digits and stops at the
    // first other character: 123456789 gives 0x12345678, 00zz gives 0, and no digits at all still
    // make an entry with 0. An entry must start in the first column, so the indented one is
    // ignored.
    const Row rows[] = {
        {"LastLineWithoutBreakIgnored", "\"A\"=\"1\"\r\n\"B\"=\"2\"", {Text("APP", "A", "1")}},
        {"CrOnlyAndLfOnly",
         "\"A\"=\"1\"\r\"B\"=\"2\"\n",
         {Text("APP", "A", "1"), Text("APP", "B", "2")}},
        {"MissingClosingQuoteSkipped", "\"A\"=\"open\r\n\"B\"=\"2\"\n", {Text("APP", "B", "2")}},
        {"NameWithoutClosingQuote", "\"A=\"\n", {}},
        {"EmptyNameSkipped", "\"\"=\"default\"\n", {}},
        {"ValueNotQuotedSkipped", "\"A\"=hex:01,02\n\"B\"=-\n\"C\"=\n", {}},
        {"DwordShortDigits", "\"A\"=dword:1f\n", {Number("APP", "A", 31)}},
        {"DwordAtMostEightDigits", "\"A\"=dword:123456789\n", {Number("APP", "A", 0x12345678)}},
        {"DwordStopsAtNonHex", "\"A\"=dword:00zz\n", {Number("APP", "A", 0)}},
        {"DwordNoDigits", "\"A\"=dword:\n", {Number("APP", "A", 0)}},
        {"OtherLinesIgnored", "; comment\n@=\"x\"\n  \"A\"=\"1\"\n", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseSettingsExport(QByteArray(head) + row.file), row.expected) << row.name;
    }
}

TEST(SettingsImportTest, ImportWritesTheProfile) {
    // The profile outlives a single test, so each test that writes it clears it before and after.
    ClearProfile();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.reg"));
    {
        // The block closes the file, which puts the buffered bytes on disk before the import reads
        // them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Utf16WithBom(QString::fromUtf8(kExport)));
    }
    ASSERT_EQ(ImportSettingsFile(path), ImportResult::kImported);
    EXPECT_EQ(ReadProfileString(QStringLiteral("BUTTON"), QStringLiteral("EXIT"), QString()),
              QStringLiteral("&Ende"));
    // The fallback "x" tells a stored empty text from a missing entry, which would give "x" back.
    EXPECT_EQ(
        ReadProfileString(QStringLiteral("BUTTON"), QStringLiteral("MAIN"), QStringLiteral("x")),
        QString());
    EXPECT_EQ(ReadProfileInt(QStringLiteral("APP"), QStringLiteral("CAP_FONT_SIZE"), 0), 20);
    EXPECT_EQ(ReadProfileInt(QStringLiteral("APP"), QStringLiteral("COLOR_TAB_I1_R"), 0), -1);
    EXPECT_EQ(
        ReadProfileString(QStringLiteral("CAPTION"), QStringLiteral("Display Hold(ms)"), QString()),
        QStringLiteral("Hold \\\\ "));
    EXPECT_EQ(ImportSettingsFile(dir.filePath(QStringLiteral("missing.reg"))),
              ImportResult::kNotOpened);
    ClearProfile();
}

// Hostile font sizes arrive through an import: read back, each is kept
// within the bound of its sign (0, the default size, and sound sizes stay),
// so that the sizes drawing works out from them cannot overflow.
TEST(SettingsImportTest, ImportedFontSizesAreReadWithinBounds) {
    // stored is the dword read as a signed 32-bit number and read is what the loaded settings
    // give. For example, fffe7960 is 2^32 - 100000, so -100000 is stored and -kMaxFontSize is
    // read; 501 comes back as kMaxFontSize, while 500 stays.
    struct Row {
        const char* dword;
        int stored;
        int read;
    };
    // clang-format off
    const Row rows[] = {
        {"80000000", INT_MIN,  -kMaxFontSize},
        {"80000001", -INT_MAX, -kMaxFontSize},
        {"7fffffff", INT_MAX,  kMaxFontSize},
        {"000001f5", 501,      kMaxFontSize},
        {"000001f4", 500,      500},
        {"00000000", 0,        0},
        {"ffffffff", -1,       -1},
        {"fffffff4", -12,      -12},
        {"fffe7960", -100000,  -kMaxFontSize},
        {"00000018", 24,       24},
    };
    // clang-format on
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dword);
        ClearProfile();
        const QString path = dir.filePath(QStringLiteral("fonts.reg"));
        {
            // The same path is written anew in each round, and the block closes it before the
            // import.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("Windows Registry Editor Version 5.00\r\n"
                               "[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\APP]\r\n") +
                    "\"NUM_FONT_SIZE\"=dword:" + row.dword +
                    "\r\n\"CAP_FONT_SIZE\"=dword:" + row.dword + "\r\n");
        }
        ASSERT_EQ(ImportSettingsFile(path), ImportResult::kImported);
        // The profile keeps what the file says; reading it bounds it.
        EXPECT_EQ(ReadProfileInt(QStringLiteral("APP"), QStringLiteral("NUM_FONT_SIZE"), 7),
                  row.stored);
        // AppNumber is asked only after the profile has been loaded into the settings, and it is
        // there, not in the import, that the bound shows.
        LoadSettings(SystemColours{});
        EXPECT_EQ(AppNumber(NumberId::APP_NUM_FONT_SIZE), row.read);
        EXPECT_EQ(AppNumber(NumberId::APP_CAP_FONT_SIZE), row.read);
    }
    // Both the profile and the settings loaded from it are put back, since the last row's sizes
    // would otherwise reach later tests.
    ClearProfile();
    ResetSettings();
}

// Only a regular file within the bound is read; anything else is refused,
// or not opened at all, with its reason, and writes nothing.
TEST(SettingsImportTest, RefusesWhatIsNoSmallRegularFile) {
    ClearProfile();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.reg"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Real entries at the start make a wrong import visible: it would set EXIT, which is
        // checked after the loop.
        f.write(kExport);
        // Sparse: the bound is on the size, whatever the contents.
        ASSERT_TRUE(f.resize(kMaxImportBytes + 1));
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo.reg"));
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would wait for
    // ever; the test can end only if the import avoids that.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loop = dir.filePath(QStringLiteral("loop.reg"));
    // A link to itself can never be resolved, so opening it fails although the name exists.
    ASSERT_TRUE(QFile::link(loop, loop));
    struct Row {
        QString path;
        ImportResult result;
        const char* says;
    };
    // clang-format off
    const Row rows[] = {
        {QStringLiteral("/dev/zero"), ImportResult::kRefused,   "it is not a regular file"},
        {fifo,                        ImportResult::kRefused,   "it is not a regular file"},
        {large,                       ImportResult::kRefused,   "it is larger than 16 MB"},
        {dir.path(),                  ImportResult::kNotOpened, "it is a folder"},
        {loop,                        ImportResult::kNotOpened,
         "it cannot be opened (Too many levels of symbolic links)"},
        {dir.filePath(QStringLiteral("missing.reg")), ImportResult::kNotOpened,
         "it cannot be opened (No such file or directory)"},
    };
    // clang-format on
    for (const Row& row : rows) {
        QString refusal;
        EXPECT_EQ(ImportSettingsFile(row.path, &refusal), row.result) << row.path.toStdString();
        // Only the beginning is compared, so the reason may go on after these words.
        EXPECT_EQ(refusal.toStdString().substr(0, std::strlen(row.says)), row.says)
            << row.path.toStdString();
        // True for just the paths that were refused: the device, the FIFO and the large file. A
        // folder or a path that does not open gives false.
        EXPECT_EQ(NamesImportFile(row.path), row.result == ImportResult::kRefused);
    }
    EXPECT_TRUE(
        ReadProfileString(QStringLiteral("BUTTON"), QStringLiteral("EXIT"), QString()).isEmpty());
    // A file at the bound is read.
    {
        // ReadWrite keeps the contents, where WriteOnly alone would empty the file and lose the
        // entries written above.
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // One byte less than before, so the two sizes on either side of the limit are both tried.
        ASSERT_TRUE(f.resize(kMaxImportBytes));
    }
    // The zero bytes that fill the file after the last entry have no line break, so they add no
    // entry.
    EXPECT_EQ(ImportSettingsFile(large), ImportResult::kImported);
    EXPECT_EQ(ReadProfileString(QStringLiteral("BUTTON"), QStringLiteral("EXIT"), QString()),
              QStringLiteral("&Ende"));
    ClearProfile();
}

}  // namespace
}  // namespace korvin
