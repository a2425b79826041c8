#pragma once

#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <stop_token>

namespace prylservices::ferry {

// Brings the game a character leaves from into a state the device and the service agree on before a
// departure: the owner checked against the save head, the cartridge proven by its hash, a fresh save
// accepted as the next online checkpoint, and that save registered as the character's identity and PC.
// Every step re-reads the source and fails when anything moved. Nothing is undone on failure: a save
// made stays saved and a registration accepted stays registered. Main thread only.
class ServiceFerrySourcePreparation : public std::enable_shared_from_this<ServiceFerrySourcePreparation> {
public:
    static std::shared_ptr<ServiceFerrySourcePreparation> create(ServiceFerrySourcePorts ports);

    ServiceFerrySourcePreparation(const ServiceFerrySourcePreparation&) = delete;
    ServiceFerrySourcePreparation& operator=(const ServiceFerrySourcePreparation&) = delete;

    // A running preparation ends with ownerChanged at its next check.
    void invalidate() { ++m_epoch; }

    // Throws busy while another runs and unavailable unless new travel is permitted; then the first
    // failing check's ServiceFerrySourceError, or a port's or the request's error unchanged. A stop
    // request counts as an invalidation.
    QCoro::Task<ServiceFerryPreparedSource> prepare(
        ServiceFerryCapabilities capabilities, std::stop_token cancellation = {});

private:
    explicit ServiceFerrySourcePreparation(ServiceFerrySourcePorts ports);

    ServiceFerrySourcePorts m_ports;
    std::uint64_t m_epoch = 0;
    bool m_running = false;
};

} // namespace prylservices::ferry
