/*
 * Checks codepage::Decode and Encode against each other: every one of the 256 byte values decodes
 * to exactly one character and encodes back to the same byte, while text with characters the code
 * page lacks encodes to std::nullopt.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace hopolo {
namespace {

TEST(CodePage, EveryByteDecodesToOneCharacterAndEncodesBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);

    const QString text = codepage::Decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(codepage::Encode(text), all);

    // The Western letters a list holds, and the five bytes the code page leaves unassigned.
    EXPECT_EQ(text.at(0xB4), QChar(0x00B4));
    EXPECT_EQ(text.at(0xE4), QChar(u'ä'));
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    // Unassigned bytes decode to the character of equal number, which keeps the round trip above
    // whole.
    for (int unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text.at(unassigned).unicode(), unassigned);
}

TEST(CodePage, TextTheCodePageCannotHoldIsRefused)
{
    EXPECT_EQ(codepage::Encode(QString::fromUtf8("Morvane.Pc´s Software")), "Morvane.Pc\xB4s Software");
    for (const char* utf8 : {"Sprache: \xD0\xA0\xD1\x83", "Pfeil \xE2\x86\x92", "\xF0\x9F\x98\x80"})
        EXPECT_EQ(codepage::Encode(QString::fromUtf8(utf8)), std::nullopt) << utf8;
}

} // namespace
} // namespace hopolo
