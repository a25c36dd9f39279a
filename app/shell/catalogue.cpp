/*
 * Holds the current text for each catalogue id, seeded from a constant table of defaults. The
 * table and TextId expand from the same macro, so an id's number is its index in both the table
 * and the text array. Texts() builds the array on first use; SetAppText and ResetTexts assign into
 * it, so a reference from AppText shows later changes.
 */
#include "app/shell/catalogue.h"

#include <array>

namespace korvin {
namespace {

constexpr std::array<TextEntry, kTextCount> kTextTable = {{
#define KORVIN_TEXT_ROW(id, section, key, text) {section, key, text},
    KORVIN_TEXT_CATALOGUE(KORVIN_TEXT_ROW)
#undef KORVIN_TEXT_ROW
}};

std::array<QString, kTextCount> MakeDefaults() {
    std::array<QString, kTextCount> texts;
    for (int i = 0; i < kTextCount; ++i) {
        texts[static_cast<std::size_t>(i)] =
            QString::fromUtf8(kTextTable[static_cast<std::size_t>(i)].defaultText);
    }
    return texts;
}

std::array<QString, kTextCount>& Texts() {
    static std::array<QString, kTextCount> texts = MakeDefaults();
    return texts;
}

std::size_t Index(TextId id) {
    return static_cast<std::size_t>(id);
}

}  // namespace

const TextEntry& TextInfo(TextId id) {
    return kTextTable[Index(id)];
}

const QString& AppText(TextId id) {
    return Texts()[Index(id)];
}

// The match is case-sensitive; id may be null for a mere existence check and is left untouched
// when nothing matches.
bool FindTextId(std::string_view section, std::string_view key, TextId* id) {
    for (int i = 0; i < kTextCount; ++i) {
        const TextEntry& e = kTextTable[static_cast<std::size_t>(i)];
        if (section == e.section && key == e.key) {
            if (id) *id = static_cast<TextId>(i);
            return true;
        }
    }
    return false;
}

void ResetTexts() {
    Texts() = MakeDefaults();
}

QString CutAtCharacter(const QString& text, qsizetype max) {
    if (text.size() <= max) return text;
    // With max 3, two letters and a surrogate pair (4 units) are cut to 3, then to 2, as the third
    // unit is a high half. A negative max gives an empty text.
    qsizetype cut = max < 0 ? 0 : max;
    // The last unit kept may not be the first half of a pair.
    if (cut > 0 && text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut);
}

void SetAppText(TextId id, const QString& text) {
    Texts()[Index(id)] = CutAtCharacter(text, kMaxTextLength);
}

}  // namespace korvin
