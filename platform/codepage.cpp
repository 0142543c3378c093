#include "platform/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace hopolo::codepage {

namespace {
constexpr const char* Name = "windows-1252";
}

QString Decode(std::string_view bytes, TextForm form)
{
    // A byte-order mark before a UTF-8 file's first line is no part of its name.
    QStringDecoder decoder(form == TextForm::Utf8 ? "UTF-8" : Name, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::optional<std::string> Encode(const QString& text, TextForm form)
{
    QStringEncoder encoder(form == TextForm::Utf8 ? "UTF-8" : Name, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace hopolo::codepage
