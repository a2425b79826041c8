#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How the store keeps the service fake's state: each record of each collection as one row of the
// collection's kind, and the save images a record holds as rows of their own beside it, by digest, so that
// a record written again writes only the images it did not hold before; so are the entries of a list it
// appends to. A part of the fake kept as one JSON
// document is kept as rows too, one for each value down to `documentDepth`, so that a change to one journey
// or one run writes that value alone.
namespace fakeservice::storedrecords {

using Json = nlohmann::json;
// A record's images by digest.
using Images = std::map<std::string, QByteArray>;

// A record as it is kept: its document and its images, each made only when the store asks for it, and the
// entries of the one list it only appends to (a campaign's receipts), each a row of its own so that an
// appended entry is written alone and a change never reads the history before it.
struct Row {
    Json document;
    std::map<std::string, std::function<QByteArray()>> images;
    std::size_t entries = 0;
    // The entry at a position below `entries`.
    std::function<const Json&(std::size_t)> entry {};
};

// A record as the store read it back.
struct Read {
    Json document;
    Images images;
    std::vector<Json> entries {};
};

// One collection of the state.
struct Collection {
    std::string kind;
    // The rows of the records changed since the collection's marks were last taken, by id; none for an
    // erased one.
    std::function<std::map<std::string, std::optional<Row>>(const FakeServiceState&)> changes;
    // Sets the record `id` as it was read (throwing when it cannot be), or erases it; marks nothing.
    std::function<void(FakeServiceState&, const std::string& id, const std::optional<Read>&)> put;
    // The ids of the records changed since the marks were last taken, which it then forgets.
    std::function<std::vector<std::string>(FakeServiceState&)> takeChanges;
};

const std::vector<Collection>& collections();

// Forgets every change the state's collections marked.
void forgetChanges(FakeServiceState& state);

// How deep a part's document is split into rows.
inline constexpr int documentDepth = 3;
// The rows of `document`, by JSON pointer: one for each value `documentDepth` levels down or nearer, and an
// empty object or array for each object or array above them.
std::map<std::string, Json> documentRows(const Json& document);
// The document those rows make.
Json documentOf(const std::map<std::string, Json>& rows);

} // namespace fakeservice::storedrecords
