/*
 * Tests the store product sheet as it is reached through StoreServices name lookup. The sheet
 * class is found by name, but not after the catalogue stops offering the sheet. A load started
 * with an identifier finishes on a later run-loop turn, either with success or with an
 * unknown-product error. A loaded sheet shows the product and tells its delegate when it is
 * closed. Before each test, SetUp puts one product in the catalogue, and the fixture holds a
 * PlatformEnvironment on the system time source.
 */
#include "platform/store/StoreProductViewController.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/store/StoreCatalogue.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Counts delegate calls so the test can check that closing reports exactly once.
class Finished : public StoreProductViewControllerDelegate {
public:
    void productViewControllerDidFinish(StoreProductViewController&) override { ++closes; }
    int closes = 0;
};

class StoreSheet : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue's only product: its identifier, its name and icon bytes {1, 2, 3}, which
        // the third test expects to see on the sheet.
        StoreCatalogue::shared().setProducts({{"604318530", "Ostrel Level", {1, 2, 3}, "u"}});
    }
    static const std::string& key() {
        // Dereferenced without a check; the first test asserts that this name resolves.
        return *StoreServices::constantNamed("SKStoreProductParameterITunesItemIdentifier");
    }
    PlatformEnvironment environment{TimeSource::System};
};

TEST_F(StoreSheet, TheSheetIsFoundByNameWhileTheDeviceOffersIt) {
    EXPECT_NE(StoreServices::classNamed("SKStoreProductViewController"), nullptr);
    // A name the catalogue does not offer resolves to nullptr, for classes and for constants
    // alike.
    EXPECT_EQ(StoreServices::classNamed("SKStoreReviewController"), nullptr);
    ASSERT_NE(StoreServices::constantNamed("SKStoreProductParameterITunesItemIdentifier"), nullptr);
    EXPECT_EQ(StoreServices::constantNamed("SKStoreProductParameterAffiliateToken"), nullptr);
    // Once the sheet is marked unavailable, even the class that resolved a moment ago is no longer
    // found.
    StoreCatalogue::shared().setSheetAvailable(false);
    EXPECT_EQ(StoreServices::classNamed("SKStoreProductViewController"), nullptr);
}

TEST_F(StoreSheet, LoadsTheProductItNamesOnALaterTurnOfTheRunLoop) {
    struct Case {
        Value identifier;
        bool loaded;
    } cases[] = {
        {Value(604318530LL), true},  {Value("604318530"), true}, {Value(604318599LL), false},
        {Value("60431853O"), false}, {Value(""), false},         {Value(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.identifier));
        // classNamed returns something callable, and calling it creates a fresh sheet.
        auto sheet = StoreServices::classNamed("SKStoreProductViewController")();
        std::optional<bool> result;
        std::optional<Error> failure;
        sheet->loadProductWithParameters(Dictionary{{key(), c.identifier}},
                                         [&](bool loaded, const std::optional<Error>& error) {
                                             result = loaded;
                                             failure = error;
                                         });
        // The completion has not run yet, because loading finishes on a later turn of the run
        // loop.
        EXPECT_FALSE(result);
        std::weak_ptr<ViewController> held = sheet;
        // The test drops its own reference; held then shows that the pending load still keeps the
        // sheet alive.
        sheet.reset(); // a running load keeps the sheet
        EXPECT_FALSE(held.expired());
        RunLoop::main().drainTasks();
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.loaded);
        // An error is passed exactly when the load fails, and success never comes with an error.
        EXPECT_EQ(failure.has_value(), !c.loaded);
        if (failure) {
            EXPECT_EQ(failure->code, StoreErrorUnknownProduct);
        }
        // Once its completion has run, the load lets go, and nothing keeps the sheet any longer.
        EXPECT_TRUE(held.expired());
    }
}

TEST_F(StoreSheet, ShowsTheProductAndTellsItsDelegateWhenClosed) {
    auto sheet = StoreServices::classNamed("SKStoreProductViewController")();
    auto delegate = std::make_shared<Finished>();
    sheet->setDelegate(delegate);
    // A null completion is accepted, and the load still runs when the tasks are drained.
    sheet->loadProductWithParameters(Dictionary{{key(), Value(604318530LL)}}, nullptr);
    RunLoop::main().drainTasks();
    ASSERT_TRUE(sheet->product());
    // Asking for the view builds it and fills the name, icon and close button from the loaded
    // product.
    sheet->view();
    EXPECT_EQ(sheet->nameLabel->text(), "Ostrel Level");
    EXPECT_EQ(sheet->iconView->imageData(), (Bytes{1, 2, 3}));
    EXPECT_EQ(sheet->closeButton->currentTitle(), "Close");
    sheet->closeButton->tap();
    EXPECT_EQ(delegate->closes, 1);
    delegate.reset(); // not owned by the sheet
    // A second tap after the delegate is gone checks that closing copes with a delegate that has
    // been released.
    sheet->closeButton->tap();
}

} // namespace
