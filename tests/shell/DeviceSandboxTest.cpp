// The device with --sandbox, run in this process for a moment.
#include "platform/net/HTTPSettings.h"
#include "platform/store/StoreCatalogue.h"
#include "sandbox/PngDecoder.h"
#include "sandbox/SandboxProducts.h"
#include "shell/Device.h"
#include "support/TempDirectory.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::testing;

TEST(DeviceSandbox, TheStoreKnowsTheAdvertisedProductsAndTheAdHostsAreMapped) {
    TempDirectory home;
    Options options =
        Options::parse({"--home", home.path(), "--headless", "--sandbox", "--run-for", "0"});
    Device device(options);
    // The shared StoreCatalogue and HTTPSettings are read only after run returns; with --run-for 0
    // the run must still end with status 0 before they are looked at.
    ASSERT_EQ(device.run(), 0);

    for (const sandbox::SandboxProduct& advertised : sandbox::sandboxProducts()) {
        SCOPED_TRACE(advertised.name);
        std::optional<StoreProduct> product =
            StoreCatalogue::shared().product(advertised.itemIdentifier);
        ASSERT_TRUE(product);
        EXPECT_EQ(product->name, advertised.name);
        EXPECT_EQ(product->storeURL, advertised.storeURL());
        // The icon bytes are copied into a std::string because that is what decodePng is given; a
        // truthy result means the bytes decode as a PNG.
        EXPECT_TRUE(decodePng(std::string(product->icon.begin(), product->icon.end())));
    }
    std::vector<std::string> mapped;
    for (const std::string& entry : HTTPSettings::shared().snapshot().connectTo)
        mapped.push_back(entry.substr(0, entry.find(":127.0.0.1:")));
    for (const char* host : {"ads.pavo.example:80", "www.pavo.example:443", "store.example:443"})
        EXPECT_NE(std::ranges::find(mapped, host), mapped.end()) << host;
}
