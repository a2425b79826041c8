#pragma once

#include "PrylCore/CartridgeImage.hpp"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace prylfeatures {

// Runs `build` over a cartridge image on the thread pool, behind other pool work, while the caller is
// suspended; the sessions read a whole image once and must not hold the caller's thread. The image is
// shared, not copied, and its digest is the one taken when it was read.
template <typename Build>
auto prepareInBackground(prylcore::CartridgeImage rom, Build build)
    -> QCoro::Task<decltype(build(std::declval<const prylcore::CartridgeImage&>()))>
{
    using Result = decltype(build(std::declval<const prylcore::CartridgeImage&>()));
    auto promise = std::make_shared<QPromise<Result>>();
    auto prepared = promise->future();
    promise->start();
    constexpr int backgroundPriority = -1;
    QThreadPool::globalInstance()->start(
        [promise, image = std::move(rom), build] {
            promise->addResult(build(image));
            promise->finish();
        },
        backgroundPriority);
    co_return co_await prepared;
}

} // namespace prylfeatures
