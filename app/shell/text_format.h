// Formatting of catalogue texts: the current text of an entry against its
// built-in default, with the safe formatter of app/files/message_format.h.
#pragma once

#include <QString>
#include <initializer_list>

#include "app/files/message_format.h"
#include "app/shell/catalogue.h"

namespace korvin {

// Formats the current catalogue text id against its built-in default.
QString FormatAppText(TextId id, std::initializer_list<FormatArg> args);

}  // namespace korvin
