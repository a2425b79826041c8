#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pryltradestorage {

// A folder of what a player is still to be told of, kept across crashes: one file per record, named by
// the record's id and replaced whole, under the folder's lock. `validID` guards every name, so that an id
// never reaches outside the folder: keep() and forget() throw TradeJournalError invalidInput for any other,
// and kept() passes over files of such names. Every call blocks on the file system and throws what the file
// system failed with.
class UntoldFolder {
public:
    UntoldFolder(std::filesystem::path folder, std::function<bool(const std::string&)> validID);

    void keep(const std::string& id, std::span<const std::uint8_t> bytes) const;
    // The id and bytes of every record kept, in id order; a file too large for a record, or no regular
    // file, is passed over.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> kept() const;
    // Nothing when no record of `id` is kept.
    void forget(const std::string& id) const;

private:
    std::string fileName(const std::string& id) const;

    std::filesystem::path m_folder;
    std::function<bool(const std::string&)> m_validID;
};

// The records of one kind kept in such a folder: a `Record` names its file by `id()`, which
// `Record::validID` checks, and encodes and decodes itself.
template <typename Record> class UntoldRecords {
public:
    explicit UntoldRecords(std::filesystem::path folder)
        : m_folder(std::move(folder), Record::validID)
    {
    }

    // Keeps `record` until it is forgotten; one of the same id takes its place.
    void keep(const Record& record) const { m_folder.keep(record.id(), record.encoded()); }
    // Every record kept, in id order. A file that does not read as the record its name says is passed
    // over: it tells nothing; `passedOver`, when given, hears of its id.
    std::vector<Record> kept(const std::function<void(const std::string& id)>& passedOver = {}) const
    {
        std::vector<Record> records;
        for (const auto& [id, bytes] : m_folder.kept()) {
            std::optional<Record> record = Record::decode(bytes);
            if (record && record->id() == id)
                records.push_back(std::move(*record));
            else if (passedOver)
                passedOver(id);
        }
        return records;
    }
    void forget(const std::string& id) const { m_folder.forget(id); }

private:
    UntoldFolder m_folder;
};

} // namespace pryltradestorage
