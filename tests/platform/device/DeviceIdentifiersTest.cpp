/*
 * Tests DeviceIdentifiers, which makes a device's identifiers on the first request, keeps them in
 * DeviceIdentifiers.plist in the device home and reads the same values back on later requests. The
 * fixture points the device home at a fresh temporary folder in SetUp, so every test begins with
 * no identifiers file. Some tests write the file by hand to see how unreadable or partial contents
 * are handled. The last test forks processes that ask at once, and checks that they agree and that
 * a file another process is still writing is not treated as unreadable.
 */
#include "platform/device/DeviceIdentifiers.h"

#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

class DeviceIdentifiersTest : public ::testing::Test {
protected:
    // SetUp runs once both members exist, so the home is set inside this test's environment. home
    // is declared before environment, so the environment ends first while the folder still exists.
    void SetUp() override { DeviceHome::configure(home.path() + "/device", "com.example.app"); }
    testing::TempDirectory home;
    PlatformEnvironment environment{TimeSource::System};
};

TEST_F(DeviceIdentifiersTest, MadeOnceAndKeptInTheDeviceHome) {
    auto first = DeviceIdentifiers::current();
    ASSERT_TRUE(first);
    // Both identifiers must be upper-case UUID text; the unique identifier must be 40 lower-case
    // hex digits.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first->advertisingIdentifier, uuid));
    EXPECT_TRUE(std::regex_match(first->identifierForVendor, uuid));
    EXPECT_TRUE(std::regex_match(first->uniqueIdentifier.value_or(""), std::regex("[0-9a-f]{40}")));
    EXPECT_NE(first->advertisingIdentifier, first->identifierForVendor);
    // A new device starts with tracking enabled, and the file is written on the first request.
    EXPECT_TRUE(first->advertisingTrackingEnabled);
    EXPECT_TRUE(FileManager::fileExists(home.path() + "/device/DeviceIdentifiers.plist"));

    // The second request reads the stored file, so it must return the same values rather than new
    // ones.
    auto again = DeviceIdentifiers::current();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->advertisingIdentifier, first->advertisingIdentifier);
    EXPECT_EQ(again->uniqueIdentifier, first->uniqueIdentifier);
}

TEST_F(DeviceIdentifiersTest, TrackingSettingIsStored) {
    ASSERT_TRUE(DeviceIdentifiers::setAdvertisingTrackingEnabled(false));
    // Each setting is written to the file, and current() reads it back from there.
    EXPECT_FALSE(DeviceIdentifiers::current()->advertisingTrackingEnabled);
    ASSERT_TRUE(DeviceIdentifiers::setAdvertisingTrackingEnabled(true));
    EXPECT_TRUE(DeviceIdentifiers::current()->advertisingTrackingEnabled);
}

TEST_F(DeviceIdentifiersTest, EveryUnreadableFileIsSetAsideAndTheIdentifiersMadeAgain) {
    std::set<std::string> kept;
    // Two rounds, so the second unreadable file must be set aside next to the first rather than
    // overwriting it.
    for (std::string garbage : {"garbage", "more garbage"}) {
        testing::writeTextFile(DeviceIdentifiers::path(), garbage);
        // Unreadable contents make current() produce new identifiers; the next call must return
        // the same unique identifier, which shows the new ones were stored.
        auto made = DeviceIdentifiers::current();
        ASSERT_TRUE(made);
        EXPECT_EQ(DeviceIdentifiers::current()->uniqueIdentifier, made->uniqueIdentifier);
        kept.insert(garbage);
    }
    std::set<std::string> rescued;
    // Collects the contents of every set-aside file, found by the name prefix; they must be
    // exactly the two garbage texts.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(DeviceIdentifiers::path()).parent_path()))
        if (entry.path().filename().string().starts_with("DeviceIdentifiers.plist.corrupt"))
            rescued.insert(testing::readTextFile(entry.path().string()));
    EXPECT_EQ(rescued, kept);
}

TEST_F(DeviceIdentifiersTest, AFileWithoutAUniqueIdentifierDescribesADeviceThatOffersNone) {
    auto made = DeviceIdentifiers::current();
    ASSERT_TRUE(made);
    // A readable file with no uniqueIdentifier entry; the other values are taken as written, even
    // "A", which is not UUID text.
    testing::writeTextFile(DeviceIdentifiers::path(),
                           "<plist><dict><key>advertisingIdentifier</key><string>A</string>"
                           "<key>advertisingTrackingEnabled</key><false/>"
                           "<key>identifierForVendor</key><string>V</string></dict></plist>");
    auto read = DeviceIdentifiers::current();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uniqueIdentifier, std::nullopt);
    EXPECT_EQ(read->advertisingIdentifier, "A");
    // A missing entry does not make the file unreadable, so nothing is set aside.
    EXPECT_FALSE(FileManager::fileExists(DeviceIdentifiers::path() + ".corrupt"));
    // Storing a setting keeps the device without one.
    ASSERT_TRUE(DeviceIdentifiers::setAdvertisingTrackingEnabled(true));
    EXPECT_EQ(DeviceIdentifiers::current()->uniqueIdentifier, std::nullopt);
}

TEST_F(DeviceIdentifiersTest, HomeThatCannotHoldThemHasNone) {
    // The home lies beneath a regular file, so its folder cannot be made; both reading and storing
    // must fail instead of making identifiers.
    testing::writeTextFile(home.path() + "/file", "x");
    DeviceHome::configure(home.path() + "/file/device", "com.example.app");
    EXPECT_FALSE(DeviceIdentifiers::current());
    EXPECT_FALSE(DeviceIdentifiers::setAdvertisingTrackingEnabled(false));
}

// Several app processes asking at once on a fresh device all get the same identifiers: one
// that found no file while another was making it takes the other's, and never moves it aside
// as if it were unreadable. The race is run on several fresh devices, as it is lost only now
// and then.
TEST_F(DeviceIdentifiersTest, ProcessesRacingOnAFreshDeviceAgree) {
    // Each round uses a new device folder, so all four children start with no file.
    constexpr int kProcesses = 4;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string device = home.path() + "/device-" + std::to_string(round);
        DeviceHome::configure(device, "com.example.app");
        int pipes[kProcesses][2];
        pid_t children[kProcesses];
        for (int i = 0; i < kProcesses; ++i) {
            ASSERT_EQ(pipe(pipes[i]), 0);
            // Each child reports its unique identifier through its own pipe, or "none" if it got
            // no identifiers. It leaves with _exit so that it skips the exit handling of the test
            // process it was copied from.
            children[i] = fork();
            ASSERT_GE(children[i], 0);
            if (children[i] == 0) {
                auto identifiers = DeviceIdentifiers::current();
                std::string text =
                    identifiers ? identifiers->uniqueIdentifier.value_or("") : "none";
                ssize_t written = write(pipes[i][1], text.data(), text.size());
                _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
            }
            // The parent closes its copy of the write end, so a read returns end of file once the
            // child has exited instead of waiting on the parent's own open end.
            close(pipes[i][1]);
        }
        std::set<std::string> answers;
        for (int i = 0; i < kProcesses; ++i) {
            char buffer[64] = {};
            // Reads at most 63 bytes, enough for the 40-digit identifier; a child that wrote
            // nothing fails the n > 0 check.
            ssize_t n = read(pipes[i][0], buffer, sizeof buffer - 1);
            close(pipes[i][0]);
            int status = 0;
            waitpid(children[i], &status, 0);
            ASSERT_GT(n, 0);
            answers.insert(std::string(buffer, static_cast<std::size_t>(n)));
        }
        // A single distinct answer means all four children agreed, and that answer must match what
        // the parent reads from the file afterwards.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(*answers.begin(), DeviceIdentifiers::current()->uniqueIdentifier);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(device),
                                std::filesystem::directory_iterator()),
                  1)
            << "only the identifiers file, nothing moved aside";
    }
}

} // namespace
} // namespace quillet
