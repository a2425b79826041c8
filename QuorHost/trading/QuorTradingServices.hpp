#pragma once

#include "PrylServices/PresenceAccount.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServicePresenceController.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace quorhost {

// What the trading controller reads of the app's service hub: the signed-in account, the running game's
// presence connection and the save policy. Main thread only.
class QuorTradingServices {
public:
    virtual ~QuorTradingServices() = default;

    virtual prylservices::ServiceAccountState accountState() const = 0;
    virtual std::optional<prylservices::ServiceProfile> profile() const = 0;
    virtual std::uint64_t credentialRevision() const = 0;
    // The presence connection's latest state; the stopped snapshot while presence is not held.
    virtual prylservices::ServicePresenceSnapshot presence() = 0;
    // The running game's presence identity while presence is eligible for it.
    virtual std::optional<prylservices::ServicePresenceContext> presenceContext() const = 0;
    virtual prylservices::QuorServices::SavePolicy savePolicy() const = 0;
};

// The trading controller's view of the app's service hub.
class QuorServicesForTrading final : public QuorTradingServices {
public:
    explicit QuorServicesForTrading(std::shared_ptr<prylservices::QuorServices> services)
        : m_services(std::move(services))
    {
    }

    prylservices::ServiceAccountState accountState() const override { return m_services->account()->state(); }
    std::optional<prylservices::ServiceProfile> profile() const override
    {
        return m_services->account()->profile();
    }
    std::uint64_t credentialRevision() const override { return m_services->account()->credentialRevision(); }
    prylservices::ServicePresenceSnapshot presence() override { return m_services->presence()->snapshot(); }
    std::optional<prylservices::ServicePresenceContext> presenceContext() const override
    {
        return m_services->presence()->context();
    }
    prylservices::QuorServices::SavePolicy savePolicy() const override { return m_services->savePolicy(); }

private:
    const std::shared_ptr<prylservices::QuorServices> m_services;
};

} // namespace quorhost
