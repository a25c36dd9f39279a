// Safe formatting of message texts.
//
// A site may edit any message text, so a stored text cannot be trusted to
// have the conversions its code expects.  FormatText substitutes only the
// conversions the reference (built-in) text has, in order and of matching
// kind: %s takes a text argument, %d (or %i) an integer one.  Any other
// conversion, a conversion of the wrong kind and a conversion beyond those of
// the reference text is printed literally; "%%" prints "%".  It never reads
// past its arguments and the result grows only by the arguments' lengths.
//
// The CSV files' messages and the program's text catalogue both format
// through it (QtCore only).
#pragma once

#include <QString>
#include <initializer_list>
#include <variant>
#include <vector>

namespace korvin {

using FormatArg = std::variant<QString, long long>;

enum class ConversionKind { Text, Integer };

// Formats text with args, allowing only the conversions of reference.
QString FormatText(const QString& text, const QString& reference,
                   const std::vector<FormatArg>& args);
QString FormatText(const QString& text, const QString& reference,
                   std::initializer_list<FormatArg> args);

}  // namespace korvin
