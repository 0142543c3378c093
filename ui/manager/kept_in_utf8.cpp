/*
 * Builds the message about a list kept in UTF-8: up to three entries in parentheses, an ellipsis
 * when there are more, a singular or plural verb, then the characters and what this means for the
 * Windows version.
 */
#include "ui/manager/kept_in_utf8.h"

#include <algorithm>

namespace hopolo {

QString KeptInUtf8Text(const BeyondCodePage& beyond)
{
    // A few entries are enough to find them.
    constexpr size_t Named = 3;
    QString named;
    // With four entries a, b, c and d this gives "( a ), ( b ), ( c ), …".
    for (size_t i = 0; i < std::min(beyond.entries.size(), Named); ++i)
        named += (i ? QStringLiteral(", ( ") : QStringLiteral("( ")) + QString::fromStdString(beyond.entries[i])
                 + QStringLiteral(" )");
    if (beyond.entries.size() > Named)
        named += QString::fromUtf8(", \xE2\x80\xA6");
    const bool one = beyond.entries.size() == 1;
    // A single entry takes the singular article and verb.
    return QString::fromUtf8(one ? "Der Eintrag " : "Die Einträge ") + named
           + QString::fromUtf8(one ? " enthält" : " enthalten")
           + QString::fromUtf8(" Zeichen, die Windows-1252 nicht kennt: ") + QString::fromStdString(beyond.characters)
           + QString::fromUtf8("\nHopolo speichert diese Liste deshalb in UTF-8; die Windows-Version von Hopolo "
                               "zeigt sie so nicht richtig an.");
}

} // namespace hopolo
