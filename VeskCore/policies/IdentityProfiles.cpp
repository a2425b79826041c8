#include "VeskCore/policies/IdentityProfiles.hpp"

#include "VeskCore/policies/CartridgeRows.hpp"

namespace veskcore {

namespace {

consteval IdentityProfile fireRedLayout(const char* romSHA1)
{
    return { romDigest(romSHA1), 0x080548FC, 0x08054944, 0x0300500C, 0x02024588, 0x030030F4, 0x08056645,
        0x02031DB0, 0x030053A0, std::nullopt };
}

// In the order of the supported-cartridge list. The store routines' code is not taken from the
// cartridges yet, so these rows refuse to arm until it is.
constexpr std::array<IdentityProfile, 6> identityProfiles {
    fireRedLayout("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"),
    fireRedLayout("7acf9d4c14b570a375402cb4dd2619f910a8a45b"),
    IdentityProfile { romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7"), 0x080842CC, 0x0808432C,
        0x03005D90, 0x02024A54, 0x030022C4, 0x08085EF9, 0x020322D4, 0x03006210, std::nullopt },
    IdentityProfile { romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1"), 0x0809DC6C, 0x0809DCCC,
        0x03004B70, 0x020259D0, 0x03002C04, 0x0809F8F1, 0x020331DC, 0x03005000, std::nullopt },
    fireRedLayout("891496dd316484c2bc99d63abe64b35a13ba34ce"),
    fireRedLayout("964f951a0fdaf209e4ea1344883ef0d557bb3a80"),
};

CartridgeRows<IdentityProfile>& identityRows()
{
    static CartridgeRows<IdentityProfile> rows;
    return rows;
}

} // namespace

std::optional<IdentityProfile> identityProfile(const RomDigest& romSHA1)
{
    return identityRows().find(romSHA1, identityProfiles);
}

void addIdentityProfile(const IdentityProfile& profile)
{
    identityRows().add(profile);
}

} // namespace veskcore
