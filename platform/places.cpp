#include "platform/places.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

namespace hopolo {

namespace {

std::filesystem::path PathOf(const QString& folder)
{
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

} // namespace

Places SystemPlaces()
{
    // The home folder is the one place every user of a Linux system can always write to.
    return {PathOf(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)),
            PathOf(QCoreApplication::applicationDirPath())};
}

} // namespace hopolo
