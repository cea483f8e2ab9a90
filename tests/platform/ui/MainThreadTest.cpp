#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace quillet;

namespace {

// Runs `call` on a thread of its own and answers what it threw: the message of an
// InternalInconsistencyException, "nothing" or "something else".
std::string thrownOffTheMainThread(const std::function<void()>& call) {
    std::string thrown = "nothing";
    std::thread([&] {
        try {
            call();
        } catch (const InternalInconsistencyException& e) {
            thrown = e.what();
        } catch (...) {
            thrown = "something else";
        }
    }).join();
    return thrown;
}

} // namespace

// Views, controllers and the application belong to the main thread; a worker that reaches for
// them is stopped with the platform's assertion failure.
TEST(MainThread, ViewsControllersAndTheApplicationRefuseOtherThreads) {
    RunLoop::main().bindToCurrentThread();
    auto label = std::make_shared<Label>(Rect(0, 0, 100, 20));
    auto controller = std::make_shared<ViewController>();
    auto presented = std::make_shared<ViewController>();
    struct Case {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"View::View", [] { View view; }},
        {"View::changed", [&] { label->setText("from a worker"); }},
        {"View::changed", [&] { label->setHidden(!label->isHidden()); }},
        {"View::tap", [&] { label->tap(); }},
        {"ViewController::view", [&] { controller->view(); }},
        {"ViewController::presentModalViewController",
         [&] { controller->presentModalViewController(presented, Animated::No); }},
        {"ViewController::dismissModalViewController",
         [&] { controller->dismissModalViewController(Animated::No); }},
        {"ViewController::setVisible", [&] { controller->setVisible(true, false); }},
        {"Application::openURL", [] { Application::shared().openURL("https://example.com/"); }},
        {"Application::enterBackground", [] { Application::shared().enterBackground(); }},
        {"Application::setIdleTimerDisabled",
         [] { Application::shared().setIdleTimerDisabled(true); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownOffTheMainThread(c.call),
                  std::string(c.operation) + " must be called on the main thread");

    // The controllers and the application check before they act; on the main thread the same
    // calls work.
    EXPECT_FALSE(Application::shared().isInBackground());
    EXPECT_FALSE(controller->isViewLoaded());
    label->setText("from the main thread");
    EXPECT_EQ(label->text(), "from the main thread");
    EXPECT_TRUE(controller->view());
}
