// The record list's texts as images: one font's single-line texts, black on
// transparent, the way QPainter::drawText leaves them; the texts of digits,
// points and dashes put together from their glyphs' images, so that a text
// the list has not drawn before costs a few hundred copied pixels instead of
// a text layout and a painter; and the atlas that keeps the texts drawn, in
// slots of one image that are used again in turn, so that keeping a text
// allocates nothing.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvin::ui {

class GlyphTexts {
public:
    explicit GlyphTexts(const QFont& font);
    GlyphTexts(const GlyphTexts&) = delete;
    GlyphTexts& operator=(const GlyphTexts&) = delete;

    const QFont& Font() const { return font_; }
    // The text's advance in pixels, as QFontMetrics gives it.
    int Advance(std::string_view text) const;
    // The text drawn with drawText at (0, ascent) on a transparent image of
    // its advance (at least 1) and the font's height, at the device pixel
    // ratio.  At ratio 1 a text of digits, points and dashes is put
    // together from its glyphs when that gives drawText's pixels (checked
    // once, on every pair of those characters, when the font is taken).
    QImage Draw(std::string_view text, qreal ratio);
    QImage Draw(const QString& text, qreal ratio) const;
    bool PutsTogether() const { return together_; }
    // Whether Draw(text, 1) puts text together from glyphs.
    bool PutsTogether(std::string_view text) const { return together_ && AllComposable(text); }
    int Height() const { return height_; }
    // Draw(text, 1) of a text it puts together, onto the transparent
    // rectangle of Advance(text) x Height() at (x, y) of image (premultiplied
    // ARGB, at ratio 1).
    void PutTogether(std::string_view text, QImage& image, int x, int y);

private:
    // The characters put together from glyphs.
    static constexpr std::string_view kChars = "0123456789.-";
    static constexpr int kPhases = 64;  // advances and positions are in 1/64 pixel

    // A glyph drawn at a position whose fraction is the phase: its coverage
    // on a strip from the position's whole pixel less kPad.
    struct Glyph {
        bool made = false;
        // The box of its ink: columns left .. left + width - 1 of the strip,
        // rows top .. top + height - 1; alpha holds it row by row.
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint8_t> alpha;
    };

    static int IndexOf(char ch);
    bool AllComposable(std::string_view text) const;
    // The glyphs' advances added up and rounded, as the text's layout has it.
    int SummedAdvance(std::string_view text) const;
    const Glyph& GlyphAt(int index, int phase);
    QImage Compose(std::string_view text);
    void ComposeAt(std::string_view text, uchar* bits, qsizetype stride, int width);
    bool CheckComposition();

    QFont font_;
    int ascent_ = 0;
    int height_ = 1;
    int pad_ = 1;  // room for a glyph's ink beyond its advance
    std::array<int, kChars.size()> advance64_{};
    std::array<bool, kChars.size()> known_{};
    std::vector<Glyph> glyphs_;  // kChars.size() x kPhases
    bool together_ = false;
};

// The face in which a number of that many digits is at most room pixels
// wide: face itself when it is, else condensed (to 60 % at most) and then,
// if need be, smaller.
QFont FittingNumberFont(const QFont& face, int digits, int room);

// A kept text: the face it is drawn in and its characters.
struct TextKey {
    std::array<char, 18> bytes{};
    static TextKey Of(int face, std::string_view text);
    std::size_t Hash() const;
    friend bool operator==(const TextKey&, const TextKey&) = default;
};

// Texts put together by their faces, kept in the slots of one image at
// ratio 1.  Once every slot holds a text, a new one takes the slot of a text
// not drawn for a while (the slots are passed in turn, and one drawn since
// the last pass is kept), so the texts on the screen stay and a new text
// costs the same at any time.
class TextAtlas {
public:
    static constexpr int kSlots = 1024;
    static constexpr int kSlotWidth = 56;  // the value cell's width and a pixel

    // The rectangle of the text of key in Image(); nullptr when not kept.
    // Marks it drawn.
    const QRect* Find(const TextKey& key);
    // Keeps text as face puts it together; nullptr when face does not put
    // it together or it is larger than a slot.
    const QRect* Add(const TextKey& key, GlyphTexts& face, std::string_view text);
    const QImage& Image() const { return image_; }
    // Forgets every text; the image is kept for the next ones.
    void Clear();

private:
    static constexpr std::size_t kIndexSize = 2 * kSlots;  // a power of 2
    static constexpr std::size_t kIndexMask = kIndexSize - 1;
    static constexpr int kSlotsPerRow = 16;

    int FreeSlot();
    // Takes the slot's text out of the index.
    void Forget(int slot);

    int slotHeight_ = 0;
    int next_ = 0;  // slots taken so far
    int hand_ = 0;  // the next slot to look at once all are taken
    QImage image_;
    std::vector<TextKey> keys_;
    std::vector<std::size_t> hashes_;
    std::vector<QRect> rects_;
    std::vector<bool> used_;  // drawn since the hand last passed
    // Open addressing with linear probing: slot + 1, 0 where free.
    std::vector<std::int16_t> index_;
};

}  // namespace korvin::ui
