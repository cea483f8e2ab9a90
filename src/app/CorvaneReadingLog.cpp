// The main screen's recording, reading log and e-mail export.
#include "app/AppDelegate.h"
#include "app/CorvaneViewController.h"
#include "app/Editions.h"
#include "app/ReadingLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/SystemSound.h"

namespace quillet {

namespace {
// Fixed texts shown in the log panel in place of the records when no readings are left.
constexpr const char* kNoReadings = "Quillet App Readings\n\nNo Readings Saved";
constexpr const char* kAllDeleted =
    "Quillet App Readings\n\n All events have been Deleted\n.........";
constexpr const char* kDeleted = "Quillet App Readings\n\n Deleted";
} // namespace

// ---- Recording ----

void CorvaneViewController::playSound(const char* name, const char* type) {
    // When the resource is not in the bundle, the bare file name, such as "pop.wav", is passed on
    // instead.
    auto path = Bundle::main().pathForResource(name, type);
    SystemSound(path.value_or(std::string(name) + "." + type)).play();
}

void CorvaneViewController::popSoundAction() {
    playSound("pop", "wav");
}
void CorvaneViewController::alarmSound() {
    playSound("ding", "wav");
}

void CorvaneViewController::saveData(View*) {
    // With the threshold on, a reading is saved only when the calibrated magnitude exceeds it: a
    // threshold of 50 skips 50.0 and saves 50.1. With the threshold off, every call saves.
    if (mirrors_.thresholdIsBOOL && !(magValueFloat_ > mirrors_.threshhold)) return;
    // Each record is appended, and then ViewData plays a sound, writes the history file and
    // refreshes the log text.
    history_.append(Value(dictForValues()));
    ViewData();
}

void CorvaneViewController::showRunPauseButton() {
    stopTimerButton->setHidden(false);
    // The title names what a press will do: "Pause" while the repeating timer runs, "Run"
    // otherwise.
    stopTimerButton->setTitle(intervalTimer_ && intervalTimer_->isValid() ? "Pause" : "Run");
}

void CorvaneViewController::stopTimer() {
    if (intervalTimer_ && intervalTimer_->isValid()) {
        // Destroying the timer ends automatic recording. The next press makes a new timer with the
        // interval current at that moment.
        intervalTimer_.reset();
        stopTimerButton->setTitle("Run");
    } else {
        stopTimerButton->setTitle("Pause");
        // The callback captures this; the timer is owned by intervalTimer_ and so ends with the
        // controller.
        intervalTimer_ =
            Timer::createRepeating(Duration(mirrors_.interval), [this] { saveData(nullptr); });
    }
}

// ---- The reading log ----

Dictionary CorvaneViewController::dictForValues() {
    std::optional<std::pair<double, double>> position;
    // Without a map location the record is made with no position.
    if (myLocation_) position = std::pair{myLocation_->latitude, myLocation_->longitude};
    // A null magnitude label gives an empty reading text.
    return ReadingLog::makeRecord(magnitudeLabel ? magnitudeLabel->text() : "",
                                  Date::at(RunLoop::main().wallNow()), position);
}

std::string CorvaneViewController::magString() const {
    return ReadingLog::text(history_.records());
}

void CorvaneViewController::scrollLogTo(float y) {
    if (logText) logText->scrollRectToVisible(Rect(1.0f, y, 1.0f, 1.0f), true);
}

// The alarm setting picks the sound: "ding" when it is on, "pop" otherwise. The save and the
// refresh share one animation block, and scrolling to one point above the content height brings
// the last line into view.
void CorvaneViewController::ViewData() {
    if (mirrors_.alarmState) {
        alarmSound();
    } else {
        popSoundAction();
    }
    Animation::beginAnimations();
    history_.save();
    if (logText) {
        logText->setText(magString());
        scrollLogTo(logText->contentHeight() - 1.0f);
    }
    Animation::commitAnimations();
}

void CorvaneViewController::setLogPanelHidden(bool hidden) {
    // Null outlets are skipped, so this still works after viewDidUnload has released logText.
    for (auto* v : {static_cast<View*>(showDATA.get()), static_cast<View*>(logText.get()),
                    static_cast<View*>(BackGroundToText.get()), static_cast<View*>(upButton.get()),
                    static_cast<View*>(downButton.get()), static_cast<View*>(removeONE.get()),
                    static_cast<View*>(removeALL.get())})
        if (v) v->setHidden(hidden);
}

void CorvaneViewController::showData(View*) {
    // viewisUP_ true means the panel is hidden, so this branch opens it.
    if (viewisUP_) {
        viewisUP_ = false;
        // Element 0 is the leading entry, so a size of 1 means no readings, and the fixed text
        // stands in for the records.
        if (history_.size() <= 1) {
            logText->setText(kNoReadings);
        } else {
            ViewData();
        }
        Animation::beginAnimations();
        showVIEW->setTitle("Hide log");
        moreGamesOutlet->setHidden(true);
        mapButton->setHidden(true);
        setLogPanelHidden(false);
        // The Run/Pause button appears only when automatic reading is on in the stored settings.
        if (UserDefaults::standardUserDefaults().boolForKey(prefs::kReadAutoIs))
            showRunPauseButton();
        BackGroundToText->setAlpha(0.75f);
        Animation::commitAnimations();
    } else {
        viewisUP_ = true;
        mapButton->setHidden(false);
        moreGamesOutlet->setHidden(false);
        Animation::beginAnimations();
        showVIEW->setTitle("Show log");
        setLogPanelHidden(true);
        stopTimerButton->setHidden(true);
        BackGroundToText->setAlpha(0.0f);
        // Closing the panel scrolls the log back to the top.
        scrollLogTo(1.0f);
        Animation::commitAnimations();
    }
    popSoundAction();
}

void CorvaneViewController::moveTextUp() {
    scrollLogTo(1.0f);
}

void CorvaneViewController::moveTextDown() {
    if (logText) scrollLogTo(logText->contentHeight() - 1.0f);
}

void CorvaneViewController::removeLastObject() {
    // The leading entry is never removed. With only it left, the log shows the all-deleted text
    // and the history is unchanged.
    if (history_.size() > 1) {
        history_.removeLast();
        ViewData();
        if (logText) scrollLogTo(logText->contentHeight());
    } else {
        logText->setText(kAllDeleted);
    }
    popSoundAction();
}

void CorvaneViewController::removeSave() {
    if (history_.size() > 1) {
        history_.removeLast();
        ViewData();
        if (logText) scrollLogTo(logText->contentHeight());
    } else {
        logText->setText(kDeleted);
    }
    // Undo records a new reading from the values of that moment; it does not restore the old one.
    // A shake offers it as "Undo Delete".
    undoManager_->registerUndo([this] { saveData(nullptr); });
    undoManager_->setActionName("Delete");
}

void CorvaneViewController::removeAllObjects() {
    Animation::beginAnimations();
    // The leading entry stays: every other operation relies on element 0 being it.
    history_.removeReadings();
    history_.save();
    logText->setText(kAllDeleted);
    Animation::commitAnimations();
    popSoundAction();
}

void CorvaneViewController::emailButton() {
    popSoundAction();
    // Nothing is composed when only the leading entry exists or the device cannot send mail,
    // though the pop sound has already played.
    if (history_.size() < 2) return;
    if (!MailComposeViewController::canSendMail()) return;
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setSubject("Quillet Readings");
    const Edition* edition = editionForBundleIdentifier(Bundle::main().bundleIdentifier());
    // An unknown bundle identifier falls back to the main edition's store page.
    std::string link(edition ? edition->storePage : kMainEdition.storePage);
    composer->setMessageBody(magString() +
                                 "\nThanks for using Quillet.\nBe sure to share this app\n\n" +
                                 link + "\n\nOstrel Apps",
                             false);
    // The icon is attached only when it is in the bundle and can be read; otherwise the mail goes
    // without it.
    if (auto icon = Bundle::main().pathForResource("57IconNEW", "png")) {
        if (auto bytes = FileManager::readFile(*icon))
            composer->addAttachmentData(Bytes(bytes->begin(), bytes->end()), "image/png",
                                        "57IconNEW");
    }
    composer->setMailComposeDelegate(this);
    presentModalViewController(composer, Animated::Yes);
}

void CorvaneViewController::mailComposeControllerDidFinishWithResult(MailComposeViewController&,
                                                                     MailComposeResult,
                                                                     const Error*) {
    dismissModalViewController(Animated::Yes);
}

} // namespace quillet
