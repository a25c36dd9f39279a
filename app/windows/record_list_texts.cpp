#include "app/windows/record_list_texts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/ui_types.h"

namespace korvin::ui {
namespace {

// The raster engine's blend of black with coverage c over a premultiplied
// black of alpha d: (255 c + d (255 - c)) / 255, rounded as it rounds.
inline std::uint32_t BlendAlpha(std::uint32_t c, std::uint32_t d) {
    const std::uint32_t t = 255 * c + d * (255 - c);
    return (t + (t >> 8) + 0x80) >> 8;
}

}  // namespace

GlyphTexts::GlyphTexts(const QFont& font) : font_(font) {
    const QFontMetrics metrics(font_);
    const QFontMetricsF exact(font_);
    ascent_ = metrics.ascent();
    height_ = std::max(1, metrics.height());
    pad_ = std::max(2, height_ / 2);
    for (std::size_t i = 0; i < kChars.size(); ++i) {
        const QChar ch = QLatin1Char(kChars[i]);
        known_[i] = metrics.inFontUcs4(ch.unicode());
        advance64_[i] = static_cast<int>(std::lround(exact.horizontalAdvance(ch) * kPhases));
    }
    glyphs_.resize(kChars.size() * kPhases);
    together_ = CheckComposition();
}

int GlyphTexts::IndexOf(char ch) {
    // A table, as this is asked for every character of every cell drawn.
    static constexpr auto kIndex = [] {
        std::array<std::int8_t, 256> index{};
        index.fill(-1);
        for (std::size_t i = 0; i < kChars.size(); ++i)
            index[static_cast<unsigned char>(kChars[i])] = static_cast<std::int8_t>(i);
        return index;
    }();
    return kIndex[static_cast<unsigned char>(ch)];
}

bool GlyphTexts::AllComposable(std::string_view text) const {
    for (const char ch : text) {
        const int i = IndexOf(ch);
        if (i < 0 || !known_[static_cast<std::size_t>(i)]) return false;
    }
    return !text.empty();
}

int GlyphTexts::Advance(std::string_view text) const {
    if (!together_ || !AllComposable(text)) {
        return QFontMetrics(font_).horizontalAdvance(
            QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    return SummedAdvance(text);
}

int GlyphTexts::SummedAdvance(std::string_view text) const {
    std::int64_t x64 = 0;
    for (const char ch : text) x64 += advance64_[static_cast<std::size_t>(IndexOf(ch))];
    return static_cast<int>((x64 + kPhases / 2) / kPhases);
}

QImage GlyphTexts::Draw(const QString& text, qreal ratio) const {
    const QFontMetrics metrics(font_);
    const QSize size(std::max(1, metrics.horizontalAdvance(text)), metrics.height());
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter ip(&image);
    ip.setFont(font_);
    ip.setPen(ToQColor(kBlack));
    ip.drawText(QPoint(0, metrics.ascent()), text);
    return image;
}

QImage GlyphTexts::Draw(std::string_view text, qreal ratio) {
    if (ratio == 1.0 && together_ && AllComposable(text)) return Compose(text);
    return Draw(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), ratio);
}

const GlyphTexts::Glyph& GlyphTexts::GlyphAt(int index, int phase) {
    Glyph& g = glyphs_[static_cast<std::size_t>(index * kPhases + phase)];
    if (g.made) return g;
    const QChar ch = QLatin1Char(kChars[static_cast<std::size_t>(index)]);
    const int strip =
        (advance64_[static_cast<std::size_t>(index)] + kPhases - 1) / kPhases + 2 * pad_ + 1;
    QImage image(strip, height_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setFont(font_);
        ip.setPen(ToQColor(kBlack));
        ip.drawText(QPointF(pad_ + static_cast<qreal>(phase) / kPhases, ascent_), QString(ch));
    }
    int left = strip, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < strip; ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right >= left) {
        g.left = left;
        g.top = top;
        g.width = right - left + 1;
        g.height = bottom - top + 1;
        g.alpha.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
        for (int y = 0; y < g.height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(top + y));
            for (int x = 0; x < g.width; ++x) {
                g.alpha[static_cast<std::size_t>(y * g.width + x)] =
                    static_cast<std::uint8_t>(qAlpha(row[left + x]));
            }
        }
    }
    g.made = true;
    return g;
}

QImage GlyphTexts::Compose(std::string_view text) {
    const int width = std::max(1, SummedAdvance(text));
    QImage image(width, height_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    ComposeAt(text, image.bits(), image.bytesPerLine(), width);
    return image;
}

void GlyphTexts::PutTogether(std::string_view text, QImage& image, int x, int y) {
    const int width = std::max(1, SummedAdvance(text));
    uchar* const at = image.bits() + image.bytesPerLine() * y + x * 4;
    for (int row = 0; row < height_; ++row) {
        std::fill_n(reinterpret_cast<QRgb*>(at + image.bytesPerLine() * row), width, QRgb{0});
    }
    ComposeAt(text, at, image.bytesPerLine(), width);
}

void GlyphTexts::ComposeAt(std::string_view text, uchar* bits, qsizetype stride, int width) {
    // Each glyph where the text's layout puts it, drawn over the ones
    // before it as the raster engine draws a text's glyphs in turn.
    std::int64_t x64 = 0;
    for (const char ch : text) {
        const int index = IndexOf(ch);
        const int advance = advance64_[static_cast<std::size_t>(index)];
        const Glyph& g = GlyphAt(index, static_cast<int>(x64 % kPhases));
        const int left = static_cast<int>(x64 / kPhases) - pad_ + g.left;
        x64 += advance;
        if (g.width == 0) continue;
        const int from = std::max(0, -left);
        const int to = std::min(g.width, width - left);
        for (int y = 0; y < g.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + stride * (g.top + y));
            const std::uint8_t* alpha = g.alpha.data() + static_cast<std::size_t>(y * g.width);
            for (int x = from; x < to; ++x) {
                const std::uint32_t c = alpha[x];
                if (c == 0) continue;
                QRgb& d = row[left + x];
                d = (d == 0 ? c : BlendAlpha(c, qAlpha(d))) << 24;
            }
        }
    }
}

bool GlyphTexts::CheckComposition() {
    // Every pair of the characters and a few longer texts: the glyphs' ink
    // stays within reach of their neighbours, so what holds for the pairs
    // holds for any text of them.
    // The pairs once more in one long text, where they fall at many
    // positions between two pixels.
    std::vector<std::string> texts = {"-----", "0.0000", "12345.6", "9876543210", "1.1.1.1"};
    std::string pairs;
    for (const char a : kChars) {
        texts.push_back(std::string(1, a));
        for (const char b : kChars) {
            texts.push_back(std::string{a, b});
            pairs += a;
            pairs += b;
        }
    }
    texts.push_back(pairs);
    for (const std::string& text : texts) {
        if (!AllComposable(text)) continue;
        const QImage want =
            Draw(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), 1.0);
        if (Compose(text) != want) return false;
    }
    return true;
}

QFont FittingNumberFont(const QFont& face, int digits, int room) {
    // The widest number of that many digits in the face, condensed down to
    // 60 % of its width, then made smaller until it fits.
    const QFontMetricsF metrics(face);
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d) {
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    }
    const QString sample(static_cast<qsizetype>(std::max(1, digits)), widest);
    QFont font = face;
    const int wide = face.stretch() > 0 ? face.stretch() : 100;
    const int narrowest = wide * 60 / 100;
    int stretch = wide;
    int pixels = face.pixelSize() > 0 ? face.pixelSize() : QFontInfo(face).pixelSize();
    auto fits = [&] {
        font.setStretch(stretch);
        font.setPixelSize(std::max(1, pixels));
        return QFontMetrics(font).horizontalAdvance(sample) <= room;
    };
    while (!fits() && stretch > narrowest) stretch = std::max(narrowest, stretch - 5);
    while (!fits() && pixels > 1) --pixels;
    return font;
}

TextKey TextKey::Of(int face, std::string_view text) {
    TextKey key;
    const std::size_t length = std::min(text.size(), key.bytes.size() - 2);
    key.bytes[0] = static_cast<char>(face);
    key.bytes[1] = static_cast<char>(length);
    std::copy_n(text.data(), length, key.bytes.begin() + 2);
    return key;
}

std::size_t TextKey::Hash() const {
    std::uint64_t h = 1469598103934665603ull;
    for (const char b : bytes) {
        h ^= static_cast<unsigned char>(b);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

const QRect* TextAtlas::Find(const TextKey& key) {
    if (index_.empty()) return nullptr;
    for (std::size_t i = key.Hash() & kIndexMask;; i = (i + 1) & kIndexMask) {
        const int slot = index_[i] - 1;
        if (slot < 0) return nullptr;
        const auto at = static_cast<std::size_t>(slot);
        if (keys_[at] == key) {
            used_[at] = true;
            return &rects_[at];
        }
    }
}

void TextAtlas::Forget(int slot) {
    const auto at = static_cast<std::size_t>(slot);
    std::size_t hole = hashes_[at] & kIndexMask;
    while (index_[hole] != slot + 1) hole = (hole + 1) & kIndexMask;
    index_[hole] = 0;
    // The entries after the hole that would no longer be found move into it.
    for (std::size_t j = (hole + 1) & kIndexMask; index_[j] != 0; j = (j + 1) & kIndexMask) {
        const std::size_t home = hashes_[static_cast<std::size_t>(index_[j] - 1)] & kIndexMask;
        const bool between = hole < j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (between) continue;
        index_[hole] = index_[j];
        index_[j] = 0;
        hole = j;
    }
}

int TextAtlas::FreeSlot() {
    if (next_ < kSlots) return next_++;
    // Around the slots in turn, passing over those drawn since the hand last
    // came by (and taking their mark): the texts on the screen stay.
    for (;;) {
        const int slot = hand_;
        hand_ = (hand_ + 1) % kSlots;
        if (used_[static_cast<std::size_t>(slot)]) {
            used_[static_cast<std::size_t>(slot)] = false;
            continue;
        }
        Forget(slot);
        return slot;
    }
}

const QRect* TextAtlas::Add(const TextKey& key, GlyphTexts& face, std::string_view text) {
    if (!face.PutsTogether(text)) return nullptr;
    const int width = std::max(1, face.Advance(text));
    if (width > kSlotWidth) return nullptr;
    if (image_.isNull() || face.Height() > slotHeight_) {
        // The first face's height, or a taller face's: every slot as high.
        slotHeight_ = std::max(slotHeight_, face.Height());
        image_ = QImage(kSlotWidth * kSlotsPerRow, slotHeight_ * (kSlots / kSlotsPerRow),
                        QImage::Format_ARGB32_Premultiplied);
        if (image_.isNull()) return nullptr;
        keys_.assign(kSlots, TextKey{});
        hashes_.assign(kSlots, 0);
        rects_.assign(kSlots, QRect());
        used_.assign(kSlots, false);
        index_.assign(kIndexSize, 0);
        next_ = 0;
        hand_ = 0;
    }
    const int slot = FreeSlot();
    const auto at = static_cast<std::size_t>(slot);
    const int x = slot % kSlotsPerRow * kSlotWidth;
    const int y = slot / kSlotsPerRow * slotHeight_;
    face.PutTogether(text, image_, x, y);
    keys_[at] = key;
    hashes_[at] = key.Hash();
    rects_[at] = QRect(x, y, width, face.Height());
    // Marked when it is found at a later repaint: a text drawn once, as a
    // growing block's numbers pass, gives its slot back at the next pass.
    used_[at] = false;
    std::size_t i = hashes_[at] & kIndexMask;
    while (index_[i] != 0) i = (i + 1) & kIndexMask;
    index_[i] = static_cast<std::int16_t>(slot + 1);
    return &rects_[at];
}

void TextAtlas::Clear() {
    // The image keeps its pixels: its size is fixed, and one freed and made
    // again at every clear was left resident by the allocator as often as
    // not (a day's run grew by its 4 MB).
    keys_.assign(keys_.size(), TextKey{});
    hashes_.assign(hashes_.size(), 0);
    rects_.assign(rects_.size(), QRect());
    used_.assign(used_.size(), false);
    index_.assign(index_.size(), 0);
    next_ = 0;
    hand_ = 0;
}

}  // namespace korvin::ui
