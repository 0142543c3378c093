/*
 * Gives how many bytes a UTF-8 lead byte announces, and encodes a character below U+10000 as one
 * to three UTF-8 bytes.
 */
#include "store/utf8.h"

namespace hopolo {

size_t LengthOfLead(unsigned char lead)
{
    // 0xC0 and 0xC1 give 0: they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

void AppendUtf8(std::string& bytes, char32_t c)
{
    if (c < 0x80) {
        bytes.push_back(char(c));
    } else if (c < 0x800) {
        bytes.push_back(char(0xC0 | (c >> 6)));
        bytes.push_back(char(0x80 | (c & 0x3F)));
    } else {
        // For example, U+20AC becomes E2 82 AC.
        bytes.push_back(char(0xE0 | (c >> 12)));
        bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace hopolo
