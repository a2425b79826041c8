/*
 * Answers every load with nothing and refuses every store, touching no storage at all.
 */
#include "QuorHost/services/NoCredentialStorage.hpp"

namespace quorhost {

QCoro::Task<std::optional<std::vector<std::uint8_t>>> NoCredentialStorage::load()
{
    co_return std::nullopt;
}

QCoro::Task<> NoCredentialStorage::store(std::vector<std::uint8_t>)
{
    throw prylservices::ServiceCredentialStorageError(0);
    // Never reached, but it makes this a coroutine, so the error surfaces at the caller's
    // co_await.
    co_return;
}

QCoro::Task<> NoCredentialStorage::remove()
{
    co_return;
}

} // namespace quorhost
