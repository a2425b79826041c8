#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QPromise>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace prylfeatures {

// Runs `build` over a cartridge image on the thread pool, behind other pool work, while the caller is
// suspended; the sessions read a whole image once and must not hold the caller's thread.
template <typename Build>
auto prepareInBackground(std::vector<std::uint8_t> romData, Build build)
    -> QCoro::Task<decltype(build(std::span<const std::uint8_t>()))>
{
    using Result = decltype(build(std::span<const std::uint8_t>()));
    auto promise = std::make_shared<QPromise<Result>>();
    auto prepared = promise->future();
    promise->start();
    constexpr int backgroundPriority = -1;
    QThreadPool::globalInstance()->start(
        [promise, image = std::move(romData), build] {
            promise->addResult(build(image));
            promise->finish();
        },
        backgroundPriority);
    co_return co_await prepared;
}

} // namespace prylfeatures
