/*
 * Checks how Options::parse turns argument lists into typed fields, and the one-line OptionError
 * messages it throws for bad input. The same file also tests ReplaySource and IioMagnetometer.
 * ReplaySource reads a t,x,y,z text trace and plays its rows in a loop. IioMagnetometer finds a
 * magnetometer in a sysfs-style directory tree and scales its raw counts to microtesla. Each check
 * builds its input in memory or in a TempDirectory, so none needs real hardware.
 */
#include "shell/Options.h"
#include "shell/sensors/IioMagnetometer.h"
#include "shell/sensors/ReplaySource.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::testing;

TEST(Options, ParsesEveryOptionInBothForms) {
    // Separate values ("--home" "/tmp/h") and joined ones ("--edition=free", "--run-for=2.5") are
    // mixed in one call, so both spellings are read by the same parse.
    auto o =
        Options::parse({"--home", "/tmp/h", "--edition=free", "--sensor", "replay:a.csv", "--rate",
                        "50", "--location", "48.85,2.35", "--headless", "--run-for=2.5", "--port",
                        "0", "--no-browser", "--mac", "00:1a:2b:3c:4d:5e"});
    EXPECT_EQ(o.home, "/tmp/h");
    // The free edition is checked through the bundle identifier it produces, not through the
    // edition field.
    EXPECT_EQ(o.bundleIdentifier(), "com.ostrelapps.quilletfree");
    ASSERT_TRUE(std::holds_alternative<ReplaySensor>(o.sensor));
    EXPECT_EQ(std::get<ReplaySensor>(o.sensor).path, "a.csv");
    EXPECT_EQ(o.rate, 50);
    // The single --location value is split at the comma into latitude 48.85 and longitude 2.35.
    EXPECT_DOUBLE_EQ(o.latitude, 48.85);
    EXPECT_DOUBLE_EQ(o.longitude, 2.35);
    EXPECT_TRUE(o.headless);
    // runFor holds an optional value, empty by default as the end of this test shows; 2.5 is exact
    // in binary, so a plain equality check is enough.
    EXPECT_EQ(o.runFor, 2.5);
    // --no-browser takes no value and turns openBrowser off.
    EXPECT_FALSE(o.openBrowser);
    // The MAC text becomes six bytes in the order written, each hex pair one byte.
    EXPECT_EQ(o.macAddress, (std::array<std::uint8_t, 6>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    // An empty argument list gives the defaults: the main edition and its bundle identifier, the
    // simulated sensor and no run limit.
    auto d = Options::parse({});
    EXPECT_EQ(d.bundleIdentifier(), "com.ostrelapps.quillet");
    EXPECT_TRUE(std::holds_alternative<SimulatedSensor>(d.sensor));
    EXPECT_EQ(d.edition, Options::Edition::Main);
    EXPECT_FALSE(d.runFor);
}

TEST(Options, EditionsAndSensorSourcesAreReadIntoTypes) {
    const std::pair<const char*, const char*> editions[] = {
        {"main", "com.ostrelapps.quillet"},
        {"paid", "com.ostrelapps.quilletpro"},
        {"free", "com.ostrelapps.quilletfree"},
        {"none", "com.ostrelapps.quillet.unlisted"},
    };
    // Each edition name gives its own bundle identifier; "none" adds ".unlisted" to the main
    // identifier rather than a suffix on the app name.
    for (const auto& [name, bundleIdentifier] : editions)
        EXPECT_EQ(Options::parse({"--edition", name}).bundleIdentifier(), bundleIdentifier);
    EXPECT_EQ(Options::parse({"--edition=paid"}).edition, Options::Edition::Paid);
    EXPECT_EQ(Options::parse({"--edition=none"}).edition, Options::Edition::None);

    // Only the first colon separates the kind from its argument, so "replay:a:b.csv" keeps
    // "a:b.csv" as the path; for iio an empty name after the colon equals no name at all.
    const std::pair<const char*, SensorSource> sensors[] = {
        {"simulated", SimulatedSensor{}},
        {"replay:trace.csv", ReplaySensor{"trace.csv"}},
        {"replay:a:b.csv", ReplaySensor{"a:b.csv"}},
        {"iio", IioSensor{}},
        {"iio:", IioSensor{}},
        {"iio:ak8975", IioSensor{"ak8975"}},
        {"none", NoSensor{}},
    };
    // SensorSource values are compared whole, alternative and content together, and the input text
    // is printed on a mismatch.
    for (const auto& [text, expected] : sensors)
        EXPECT_EQ(Options::parse({"--sensor", text}).sensor, expected) << text;
}

TEST(Options, RefusesBadInputWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--colour"}, "unknown option \"--colour\""},
        {{"--edition", "gold"}, "--edition must be"},
        {{"--sensor", "camera"}, "--sensor must be"},
        {{"--sensor", "replay:"}, "--sensor must be"},
        {{"--sensor", "Simulated"}, "--sensor must be"},
        {{"--edition", "Main"}, "--edition must be"},
        {{"--rate", "fast"}, "--rate needs a number"},
        {{"--rate", "0"}, "--rate must be"},
        {{"--location", "51.4"}, "--location needs LAT,LON"},
        {{"--location", "91,0"}, "--location out of range"},
        {{"--run-for", "-1"}, "--run-for must not be negative"},
        {{"--home"}, "--home needs a value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--port", "70000"}, "--port must be"},
        {{"--mac", "00:1a:2b:3c:4d"}, "--mac needs six colon-separated hex pairs"},
        {{"--sandbox", "--sandbox-mode", "pavo.install"}, "--sandbox-mode needs NAME=VALUE"},
        {{"--sandbox", "--sandbox-mode", "pavo.install=302"},
         "--sandbox-mode: pavo.install must be a status from 200 to 599 (not 3xx)"},
        {{"--sandbox", "--sandbox-mode=pavo.volume=11"},
         "--sandbox-mode: unknown sandbox mode \"pavo.volume\""},
        {{"--sandbox-mode", "pavo.install=201"}, "--sandbox-mode needs --sandbox"},
        {{"--sandbox-config", "modes.json"}, "--sandbox-config needs --sandbox"},
        {{"--map-host", "ads.pavo.example"}, "--map-host needs NAME=127.0.0.1:PORT"},
        {{"--map-host", "ads.pavo.example=127.0.0.1"}, "--map-host needs NAME=127.0.0.1:PORT"},
        {{"--map-host", "ads.pavo.example=127.0.0.1:0"}, "--map-host needs NAME=127.0.0.1:PORT"},
        {{"--map-host", "ads pavo=127.0.0.1:80"}, "--map-host needs NAME=127.0.0.1:PORT"},
        {{"--map-host", "ads.pavo.example=10.0.0.5:8000"},
         "--map-host sends hosts to this machine only: \"10.0.0.5\" is not a loopback address"},
        {{"--map-host", "ads.pavo.example=192.168.1.20:80"}, "is not a loopback address"},
        {{"--map-host", "ads.pavo.example=localhost:80"}, "is not a loopback address"},
        {{"--map-host", "ads.pavo.example=[2001:db8::1]:80"}, "is not a loopback address"},
        {{"--map-host", "ads.pavo.example=128.0.0.1:80"}, "is not a loopback address"},
    };
    for (const auto& c : cases) {
        try {
            Options::parse(c.args);
            // Reaching this line means parse returned normally, which is itself the failure; the
            // first argument is enough to tell the cases apart.
            ADD_FAILURE() << "accepted " << c.args[0];
        } catch (const OptionError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
            // Each message must stay on one line, with no newline anywhere in it.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST(Options, SandboxModesAndHostMappingsKeepTheirOrder) {
    // Repeated --sandbox-mode and --map-host options accumulate in the order given, whichever of
    // the two spellings each one uses.
    auto o = Options::parse({"--sandbox", "--sandbox-config", "modes.json", "--sandbox-mode",
                             "pavo.install=201", "--sandbox-mode=jovex.answer=drop", "--map-host",
                             "Ads.Pavo.Example=127.0.0.1:8000", "--map-host=cdn.test=[::1]:443",
                             "--map-host", "api.test=127.8.9.10:65535"});
    EXPECT_EQ(o.sandboxConfig, "modes.json");
    // Each mode is split at its first '=' into name and value, and values stay text, a status such
    // as "201" and a word such as "drop" alike.
    EXPECT_EQ(o.sandboxModes, (std::vector<std::pair<std::string, std::string>>{
                                  {"pavo.install", "201"}, {"jovex.answer", "drop"}}));
    ASSERT_EQ(o.hostMappings.size(), 3u);
    auto text = [](const Options::HostMapping& m) {
        return m.host + "=" + m.address + ":" + std::to_string(m.port);
    };
    EXPECT_EQ(text(o.hostMappings[0]), "ads.pavo.example=127.0.0.1:8000");
    EXPECT_EQ(text(o.hostMappings[1]), "cdn.test=[::1]:443");
    EXPECT_EQ(text(o.hostMappings[2]), "api.test=127.8.9.10:65535");
}

TEST(ReplaySource, ReadsTraceSkippingNamesCommentsAndBlankLinesAndLoops) {
    // The text has a header line, a comment, a blank line and a CRLF line ending; none of these
    // becomes a row, which leaves three.
    auto source = ReplaySource::fromText(
        "t,x,y,z\n# bench run\n0,3,4,12\n\n0.5,1,2,3\r\n1.0,4,5,6\n", "a.csv");
    ASSERT_EQ(source.rows().size(), 3u);
    // The period is 1.5, not the last time 1.0: as the times below show, the second loop's first
    // row comes at 1.5, one row step after the last row at 1.0.
    EXPECT_DOUBLE_EQ(source.period(), 1.5);
    // Every row in order, each with its time; the second loop starts one period later.
    const double expected[][2] = {{0, 3}, {0.5, 1}, {1.0, 4}, {1.5, 3}, {2.0, 1}, {2.5, 4}};
    // nextReadingTime is read before each sample and gives when the next row is due; sample then
    // returns that row's x and moves the trace on by one.
    for (const auto& [time, x] : expected) {
        ASSERT_TRUE(source.nextReadingTime());
        EXPECT_DOUBLE_EQ(source.nextReadingTime()->count(), time);
        EXPECT_EQ(source.sample(MonotonicTime())->x, x) << time;
    }
    // Without spacing the rows come one per sensor reading.
    auto single = ReplaySource::fromText("7,1,2,3\n7,4,5,6\n", "b.csv");
    EXPECT_FALSE(single.nextReadingTime());
    EXPECT_EQ(single.sample(MonotonicTime())->x, 1);
    EXPECT_EQ(single.sample(MonotonicTime())->x, 4);
    EXPECT_EQ(single.sample(MonotonicTime())->x, 1);
}

TEST(ReplaySource, NamesTheBadLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0,1,2,3\n1,1,2\n", "a.csv:2: expected \"t,x,y,z\" with four numbers, got \"1,1,2\""},
        {"0,1,2,3\n0.5,1,x,3\n", "a.csv:2: expected"},
        {"t,x,y,z\n0,1,2,3\n1,nan,2,3\n", "a.csv:3: expected"},
        {"1,1,2,3\n0,1,2,3\n", "a.csv:2: time goes backwards"},
        {"# nothing\n\n", "a.csv: no samples in replay file"},
        // Beyond what a magnetometer reports (±10 T): refused, not shown as a huge number.
        {"0,1,2,3\n1,1e47,2,3\n", "a.csv:2: component 1e47 µT is beyond what a magnetometer"},
        {"0,1,2,-10000000.5\n", "a.csv:1: component -10000000.5 µT is beyond"},
    };
    // Wrong field counts, non-numbers and nan, times that go backwards, a text with no rows, and
    // components beyond ±10000000 µT (±10 T) are each refused with the file name and line first.
    for (const auto& c : cases) {
        try {
            ReplaySource::fromText(c.text, "a.csv");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const ReplayError& e) {
            // rfind at position 0 checks that the message starts with the expected text, since
            // most cases give only the start of a longer message.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(ReplaySource::fromFile("/nonexistent/trace.csv"), ReplayError);
    // Components of exactly 10000000 and -1e7 lie on the bound and are accepted, unlike
    // -10000000.5 above.
    EXPECT_NO_THROW(ReplaySource::fromText("0,10000000,-1e7,0\n", "a.csv")); // the range itself
}

TEST(IioMagnetometer, ReadsRawScaleAndOffsetInMicrotesla) {
    TempDirectory sysfs;
    // An accelerometer first, then two magnetometers: one with a shared scale, one per channel.
    writeTextFile(sysfs.file("iio:device0/name"), "accel\n");
    writeTextFile(sysfs.file("iio:device0/in_accel_x_raw"), "1\n");
    writeTextFile(sysfs.file("iio:device1/name"), "ak8975\n");
    for (char axis : {'x', 'y', 'z'})
        writeTextFile(sysfs.file(std::string("iio:device1/in_magn_") + axis + "_raw"), "100\n");
    writeTextFile(sysfs.file("iio:device1/in_magn_scale"), "0.003\n");
    writeTextFile(sysfs.file("iio:device2/name"), "lis3mdl\n");
    writeTextFile(sysfs.file("iio:device2/in_magn_x_raw"), "-50\n");
    writeTextFile(sysfs.file("iio:device2/in_magn_y_raw"), "0\n");
    writeTextFile(sysfs.file("iio:device2/in_magn_z_raw"), "20\n");
    for (char axis : {'x', 'y', 'z'}) {
        writeTextFile(sysfs.file(std::string("iio:device2/in_magn_") + axis + "_scale"), "0.01\n");
        writeTextFile(sysfs.file(std::string("iio:device2/in_magn_") + axis + "_offset"), "10\n");
    }

    // An empty name takes a magnetometer without naming one; device0 has only accelerometer files,
    // so the device found is device1, described as "iio:ak8975".
    auto any = IioMagnetometer::find("", sysfs.path());
    ASSERT_TRUE(any);
    EXPECT_EQ(any->description(), "iio:ak8975");
    auto s = any->sample(MonotonicTime());
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->x, 30.0, 1e-9); // 100 × 0.003 gauss = 0.3 gauss = 30 µT

    // Naming lis3mdl selects device2, whose scale and offset are given per axis rather than by one
    // shared in_magn_scale file.
    auto named = IioMagnetometer::find("lis3mdl", sysfs.path());
    ASSERT_TRUE(named);
    s = named->sample(MonotonicTime());
    EXPECT_NEAR(s->x, -40.0, 1e-9); // (−50 + 10) × 0.01 gauss
    // (20 + 10) × 0.01 gauss = 0.3 gauss = 30 µT, the same offset-then-scale order as for x.
    EXPECT_NEAR(s->z, 30.0, 1e-9);

    // A name that no device has gives nothing rather than another device, and so does a directory
    // that does not exist.
    EXPECT_FALSE(IioMagnetometer::find("hmc5883", sysfs.path()));
    EXPECT_FALSE(IioMagnetometer::find("", sysfs.file("nothing-here")));
}
