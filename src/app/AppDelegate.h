#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace quillet {

class CorvaneViewController;
struct Edition;

// The application's delegate: registers the preference defaults, starts the edition's
// advertising and tracking clients, prepares the user's history file and shows the main
// screen. Lives for the whole process.
class AppDelegate : public ApplicationDelegate {
public:
    // Registers the preference defaults; runs once per process however often it is called.
    static void initialize();

    AppDelegate();

    std::shared_ptr<Window> window;
    std::shared_ptr<CorvaneViewController> viewController;
    std::string pathToUserCopyOfPlist;

    void applicationDidFinishLaunching() override;

    void jxcConnectSuccess(const Notification& notification);
    void jxcConnectFail(const Notification& notification);

    // The delegate of the running application, when it is an AppDelegate.
    static AppDelegate* shared();

private:
    void startClients(const Edition& edition);
    void prepareHistoryFile();

    ObserverToken connectSuccess_;
    ObserverToken connectFail_;
};

} // namespace quillet
