#include "platform/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace hopolo::codepage {

namespace {
constexpr const char* Name = "windows-1252";
}

QString Decode(std::string_view bytes)
{
    QStringDecoder decoder(Name, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::optional<std::string> Encode(const QString& text)
{
    QStringEncoder encoder(Name, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace hopolo::codepage
