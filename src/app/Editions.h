#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillet {

// Build-time configuration of the app's three editions, told apart by bundle identifier.
struct Edition {
    std::string_view bundleIdentifier;
    std::string_view jovexAppId;     // UUID text
    std::string_view jovexSecretKey; // 20 letters and digits
    std::string_view pavoAppId;      // 24 hex digits; empty when the edition shows no ads
    // Store identifier followed by the four values the install tracker derives its key from;
    // all zero when the edition sends no install report.
    std::array<std::int32_t, 5> arValues;
    std::string_view storePage; // the edition's page in the app store
    // The connect service's primary and secondary base URLs (HTTPS, ending in "/") and the
    // install-report URL (HTTP, path "/i.php"). These hosts and the ad server's below are in the
    // reserved .example domain, which never resolves: only a device that maps them
    // (`quillet --sandbox`) reaches a server.
    std::string_view jovexBaseURL;
    std::string_view jovexSecondaryBaseURL;
    std::string_view arReportURL;
    // The ad server's base URL (HTTP, no trailing slash) and the ad network's web address,
    // named in the ad client's warning about an invalid application ID.
    std::string_view pavoBaseURL;
    std::string_view pavoWebAddress;
};

inline constexpr Edition kMainEdition{
    "com.ostrelapps.quillet",
    "6f1d2c3b-8a4e-4b7f-9c21-5e8d3a7b2f10",
    "Qm7Tz2Lw9Kp4Xr8Vn3Hd",
    "4f2a9c1e7b3d8a6f0c5e2b9d",
    {604318522, 1201, 77013, 5519, 90917},
    "https://store.example/app/quillet/id604318522",
    "https://connect.jovex.example/",
    "https://connect2.jovex.example/",
    "http://install.ar.example/i.php",
    "http://ads.pavo.example",
    "https://www.pavo.example",
};

inline constexpr Edition kPaidEdition{
    "com.ostrelapps.quilletpro",
    "a3c9e2f4-1b7d-4e8a-b6f0-2d5c8e1a9b37",
    "Yt4Rb8Nc2Jm6Wq1Zs5Ke",
    "",
    {0, 0, 0, 0, 0},
    "https://store.example/app/quillet-pro/id604318523",
    "https://connect.jovex.example/",
    "https://connect2.jovex.example/",
    "http://install.ar.example/i.php",
    "http://ads.pavo.example",
    "https://www.pavo.example",
};

inline constexpr Edition kFreeEdition{
    "com.ostrelapps.quilletfree",
    "d8b1f6a2-5c3e-4f9b-8e7a-0c4d2b6f1e95",
    "Hs3Ux7Pe1Gv5Ld9Aq2Wc",
    "",
    {604318524, 3307, 11821, 64029, 2741},
    "https://store.example/app/quillet-free/id604318524",
    "https://connect.jovex.example/",
    "https://connect2.jovex.example/",
    "http://install.ar.example/i.php",
    "http://ads.pavo.example",
    "https://www.pavo.example",
};

// The maker's presence in the app store, shown on the info screen: the store's web host, the
// maker's name as the store's search knows it, and the maker's other apps, each with the name of
// the info screen's action that opens its product page.
inline constexpr std::string_view kStoreWebHost = "https://store.example";
inline constexpr std::string_view kMakerName = "Ostrel Apps";
struct MakerApp {
    std::string_view title;
    std::string_view action;
    std::int64_t storeId;
};
inline constexpr std::array<MakerApp, 3> kMakerApps{{
    {"Quillet Pro", "openQuilletPro:", 604318523},
    {"Ostrel Level", "openOstrelLevel:", 604318530},
    {"Ostrel Tides", "openOstrelTides:", 604318531},
}};

// The edition whose bundle identifier matches exactly; null for any other identifier.
inline const Edition* editionForBundleIdentifier(std::string_view identifier) {
    for (const Edition* e : {&kMainEdition, &kPaidEdition, &kFreeEdition})
        if (e->bundleIdentifier == identifier) return e;
    return nullptr;
}

} // namespace quillet
