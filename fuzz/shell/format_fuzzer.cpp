// Fuzzes the catalogue text formatter with arbitrary site texts against the
// defaults that have conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/files/message_format.h"
#include "app/shell/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    const korvin::TextId ids[] = {korvin::TextId::MESSAGE_FAIL_SEND,
                                  korvin::TextId::MESSAGE_BLOCK_NO,
                                  korvin::TextId::MESSAGE_FAIL_WRITE};
    const korvin::TextId id = ids[data[0] % 3];
    const QString reference = QString::fromLatin1(korvin::TextInfo(id).defaultText);
    const QString arg = QStringLiteral("ARG");
    const QString out = korvin::FormatText(text, reference, {arg, 12345LL, arg});
    // The result is never longer than the text plus every argument once.
    if (out.size() > text.size() + 3 + 5 + 3) std::abort();
    return 0;
}
