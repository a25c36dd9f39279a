#include "app/files/message_format.h"

#include <optional>
#include <vector>

namespace korvin {
namespace {

// One piece of a format text: literal text, or a plain conversion (then
// literal is the conversion as written).
struct Piece {
    QString literal;
    std::optional<ConversionKind> conversion;
};

bool IsFlagOrWidth(QChar c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'.' || c == u'*' ||
           (c >= u'0' && c <= u'9');
}

bool IsLengthModifier(QChar c) {
    return c == u'h' || c == u'l' || c == u'L' || c == u'q' || c == u'j' || c == u'z' ||
           c == u't' || c == u'I';
}

// Splits text into literals and plain conversions (%s, %d, %i with nothing
// between the % and the letter).  A conversion with flags, width, precision
// or length, or of another letter, stays literal text as written.
std::vector<Piece> Split(const QString& text) {
    std::vector<Piece> pieces;
    QString literal;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'%') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == u'%') {
            literal += u'%';
            i += 2;
            continue;
        }
        if (i + 1 < n && (text[i + 1] == u's' || text[i + 1] == u'd' || text[i + 1] == u'i')) {
            if (!literal.isEmpty()) pieces.push_back({literal, std::nullopt});
            literal.clear();
            pieces.push_back({text.mid(i, 2), text[i + 1] == u's' ? ConversionKind::Text
                                                                  : ConversionKind::Integer});
            i += 2;
            continue;
        }
        // Anything else is copied as written: the %, any flags, width,
        // precision and length, and the letter that ends it.
        qsizetype j = i + 1;
        while (j < n && IsFlagOrWidth(text[j])) ++j;
        while (j < n && IsLengthModifier(text[j])) ++j;
        if (j < n) ++j;
        literal += text.mid(i, j - i);
        i = j;
    }
    if (!literal.isEmpty()) pieces.push_back({literal, std::nullopt});
    return pieces;
}

bool ArgIsKind(const FormatArg& arg, ConversionKind kind) {
    return kind == ConversionKind::Text ? std::holds_alternative<QString>(arg)
                                        : std::holds_alternative<long long>(arg);
}

}  // namespace

QString FormatText(const QString& text, const QString& reference,
                   std::initializer_list<FormatArg> args) {
    return FormatText(text, reference, std::vector<FormatArg>(args));
}

QString FormatText(const QString& text, const QString& reference,
                   const std::vector<FormatArg>& argList) {
    std::vector<ConversionKind> expected;
    for (const Piece& p : Split(reference)) {
        if (p.conversion) expected.push_back(*p.conversion);
    }
    QString out;
    std::size_t next = 0;
    for (const Piece& p : Split(text)) {
        if (!p.conversion) {
            out += p.literal;
            continue;
        }
        const ConversionKind kind = *p.conversion;
        if (next < expected.size() && next < argList.size() && expected[next] == kind &&
            ArgIsKind(argList[next], kind)) {
            const FormatArg& arg = argList[next];
            if (kind == ConversionKind::Text) {
                out += std::get<QString>(arg);
            } else {
                out += QString::number(std::get<long long>(arg));
            }
            ++next;
        } else {
            out += p.literal;
        }
    }
    return out;
}

}  // namespace korvin
