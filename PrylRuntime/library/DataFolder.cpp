/*
 * Builds paths without creating or checking folders. root() asks Qt for the user's data folder,
 * while saves() and library() are given one by the caller.
 */
#include "PrylRuntime/library/DataFolder.hpp"

#include <QCoreApplication>
#include <QStandardPaths>

namespace prylruntime::datafolder {
namespace {

constexpr const char* appFolder = "Tellurim";

} // namespace

std::filesystem::path root()
{
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString())
        / appFolder;
}

std::filesystem::path saves(const std::filesystem::path& support)
{
    return support / appFolder / "Saves";
}

std::filesystem::path library(const std::filesystem::path& support)
{
    return support / appFolder / "Library";
}

std::filesystem::path shippedPatches()
{
    // An executable in /opt/app/bin gives /opt/app/share/tellurim/patches: parent_path drops the
    // last folder.
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "share"
        / "tellurim" / "patches";
}

} // namespace prylruntime::datafolder
