#include "support/DeviceFixture.h"

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPSettings.h"

namespace quillet::testing {

void DeviceFixture::SetUp() {
    Log::shared().setEchoToStderr(false);
    firstLogLine_ = Log::shared().lineCount();
    RunLoop::main().bindToCurrentThread();
    RunLoop::main().setClock(std::make_shared<ManualClock>(1'700'000'000.0));
    DeviceHome::configure(home.path(), bundleIdentifier);
    DeviceHome::current().createDirectories();
    Bundle::configureMain(sourceDir() + "/resources", bundleIdentifier);
    UserDefaults::configureStandard(DeviceHome::current().preferencesFile());
    DeviceFacts::configure({DeviceFacts::parseMacAddress(macAddress), ""});
    HTTPSettings::shared().removeAllTrustedCertificates();
    HTTPSettings::shared().removeAllHostMappings();
}

void DeviceFixture::TearDown() {
    RunLoop::main().drainTasks();
    HTTPSettings::shared().removeAllTrustedCertificates();
    HTTPSettings::shared().removeAllHostMappings();
    DeviceFacts::configure({});
}

int DeviceFixture::logLinesContaining(const std::string& text) const {
    auto& log = Log::shared();
    std::uint64_t total = log.lineCount();
    std::vector<std::string> lines = log.recentLines();
    std::uint64_t fresh = std::min<std::uint64_t>(total - firstLogLine_, lines.size());
    int count = 0;
    for (std::size_t i = lines.size() - fresh; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) ++count;
    return count;
}

} // namespace quillet::testing
