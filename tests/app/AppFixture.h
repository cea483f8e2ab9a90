#pragma once

#include "app/AppDelegate.h"
#include "app/CorvaneViewController.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/location/MagnetometerSource.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillet::testing {

// A magnetometer that reports whatever the test sets.
class FixedField final : public MagnetometerSource {
public:
    std::optional<FieldSample> sample(MonotonicTime) override { return field; }
    std::string description() const override { return "fixed"; }
    FieldSample field{0, 0, 0};
};

// The app installed on a fresh device (a platform environment of its own, on a manual clock)
// in a temporary home with the real bundle.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the edition, launches the app and shows the main screen.
    void launch(const std::string& bundleIdentifier = "com.ostrelapps.quillet");
    // Moves the manual clock forward, firing timers and sensor readings.
    void advance(double seconds);
    // The manual clock the app runs on (its wall time starts at 2026-12-05 23:30:07 UTC).
    ManualClock& clock() { return environment->manualClock(); }
    std::string preferencesFile() const;
    std::string documentsFile(const std::string& name) const;

    TempDirectory home;
    std::optional<PlatformEnvironment> environment;
    // The app bundle installed at launch.
    std::string bundlePath = sourceDir() + "/resources";
    std::shared_ptr<FixedField> field = std::make_shared<FixedField>();
    std::shared_ptr<AppDelegate> app;
    CorvaneViewController* screen = nullptr;
};

} // namespace quillet::testing
