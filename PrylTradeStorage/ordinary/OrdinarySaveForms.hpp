#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"

#include <concepts>
#include <span>
#include <string>

namespace pryltradestorage {

// What the ordinary save journal uses of the save service's upload values: the upload intent, the
// service's receipt of it, the intent to abort it and the service's proof that it was aborted, with their
// persisted forms and the checks that tie each to the upload it belongs to. The journal keeps only the
// persisted bytes; every error of these functions passes through the journal unchanged. Each persisted
// form is exact: restoring bytes gives a value whose persisted form is those bytes again.
template <typename Forms>
concept OrdinarySaveForms = std::equality_comparable<typename Forms::Intent> && std::equality_comparable<
    typename Forms::Receipt> && std::equality_comparable<typename Forms::AbortIntent> && std::
    equality_comparable<typename Forms::AbortedProof> && requires(const typename Forms::Intent& intent,
        const typename Forms::Receipt& receipt, const typename Forms::AbortIntent& abortIntent,
        const typename Forms::AbortedProof& proof, std::span<const std::uint8_t> bytes,
        const std::string& operationID)
{
    // The upload intent.
    {
        Forms::restoreIntent(bytes)
        } -> std::same_as<typename Forms::Intent>;
    {
        Forms::persistenceData(intent)
        } -> std::same_as<OrdinarySaveBytes>;
    {
        Forms::operationID(intent)
        } -> std::convertible_to<std::string>;
    {
        Forms::accountID(intent)
        } -> std::convertible_to<std::string>;
    // A receipt: its persisted form once checked to accept exactly `intent`; the plain reader of that form.
    {
        Forms::acceptedReceiptData(intent, receipt)
        } -> std::same_as<OrdinarySaveBytes>;
    {
        Forms::restoreAcceptedReceipt(intent, bytes)
        } -> std::same_as<typename Forms::Receipt>;
    {
        Forms::decodeReceipt(bytes)
        } -> std::same_as<typename Forms::Receipt>;
    {
        Forms::receiptAccountID(receipt)
        } -> std::convertible_to<std::string>;
    {
        Forms::receiptTransactionID(receipt)
        } -> std::convertible_to<std::string>;
    {
        Forms::receiptIsOnlineCheckpoint(receipt)
        } -> std::same_as<bool>;
    // The abort of `intent` under a new operation id; refuses an id that cannot abort it.
    {
        Forms::abortIntent(intent, operationID)
        } -> std::same_as<typename Forms::AbortIntent>;
    {
        Forms::abortOperationID(abortIntent)
        } -> std::convertible_to<std::string>;
    // A proof: checked against the upload it aborts (no abort operation id is given), persisted, read.
    { Forms::validateAbortedProof(proof, intent) };
    {
        Forms::restoreAbortedProof(bytes, intent)
        } -> std::same_as<typename Forms::AbortedProof>;
    {
        Forms::decodeAbortedProof(bytes)
        } -> std::same_as<typename Forms::AbortedProof>;
    {
        Forms::proofPersistenceData(proof)
        } -> std::same_as<OrdinarySaveBytes>;
    {
        Forms::proofAccountID(proof)
        } -> std::convertible_to<std::string>;
    {
        Forms::proofOperationID(proof)
        } -> std::convertible_to<std::string>;
    {
        Forms::proofTargetOperationID(proof)
        } -> std::convertible_to<std::string>;
};

} // namespace pryltradestorage
