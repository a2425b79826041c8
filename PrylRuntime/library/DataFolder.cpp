#include "PrylRuntime/library/DataFolder.hpp"

#include <QCoreApplication>
#include <QStandardPaths>

namespace prylruntime::datafolder {

std::filesystem::path root()
{
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString())
        / "Tellurim";
}

std::filesystem::path saves(const std::filesystem::path& root)
{
    return root / "Saves";
}

std::filesystem::path library(const std::filesystem::path& root)
{
    return root / "Library";
}

std::filesystem::path shippedPatches()
{
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "share"
        / "tellurim" / "patches";
}

} // namespace prylruntime::datafolder
