/*
 * Formats a catalogue entry's current text together with its built-in Latin-1 default.
 */
#include "app/shell/text_format.h"

namespace korvin {

QString FormatAppText(TextId id, std::initializer_list<FormatArg> args) {
    return FormatText(AppText(id), QString::fromLatin1(TextInfo(id).defaultText), args);
}

}  // namespace korvin
