/*
 * Drives the settings table. viewDidLoad reads the preference mirrors, applies the idle-timer
 * setting and makes this controller the table's data source and delegate. Each cell is built
 * through configureSwitchRow or configureSliderRow and then styled. Each control action updates
 * mirrors_, writes its preference at once and refreshes its row's detail text through the cell
 * tag. The threshold and auto-reading switches reload the table because they change how many rows
 * there are.
 */
#include "app/SettingsViewController.h"

#include "app/GradientView.h"
#include "app/Preferences.h"
#include "app/ShadowedTableView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <cstdio>

namespace quillet {

namespace {
constexpr float kCellCornerRadius = 5.0f;
constexpr float kSelectedBackgroundAlpha = 0.2f;

// Formats a slider value with exactly two decimals, so 12.5 becomes "12.50".
std::string twoDecimals(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

// With sleep mode on, the idle timer is disabled, so the detail reads "Auto Sleep Off".
const char* sleepDetail(bool on) {
    return on ? "Auto Sleep Off" : "Auto Sleep On";
}
// With the alarm on, the detail offers "Disable Alarm", and the reverse.
const char* alarmDetail(bool on) {
    return on ? "Disable Alarm" : "Enable Alarm";
}
} // namespace

SettingsViewController::SettingsViewController() : ViewController("SettingsView") {
    outlet("myTableView", myTableView);
    action("done:", [this](View*) { done(); });
}

void SettingsViewController::viewDidLoad() {
    myTableView->setBackgroundPatternImage("backImage.png");
    // The mirrors are reread at each load. The idle timer is set at once, so the stored sleep mode
    // holds while this screen shows.
    mirrors_ = prefs::Mirrors::read();
    Application::shared().setIdleTimerDisabled(mirrors_.sleepModeBOOL);
    ViewController::viewDidLoad();
    // Data source and delegate are set before reLoad, so the reload queries this controller.
    myTableView->setDataSource(this);
    myTableView->setDelegate(this);
    reLoad();
}

void SettingsViewController::done() {
    dismissModalViewController(Animated::Yes);
}

bool SettingsViewController::shouldAutorotateToInterfaceOrientation(
    InterfaceOrientation orientation) const {
    // Only portrait is accepted.
    return orientation == InterfaceOrientation::Portrait;
}

int SettingsViewController::numberOfSectionsInTableView(TableView&) {
    // Section 4 gets no rows (the default case) and a blank "  " header.
    return 5;
}

int SettingsViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
    switch (section) {
    case 0:
    case 1:
        return 1;
    case 2:
        // The slider and alarm rows exist only while the threshold switch is on, and the interval
        // row only with auto reading. These counts must match the cases in
        // tableViewCellForRowAtIndexPath.
        return mirrors_.thresholdIsBOOL ? 3 : 1;
    case 3:
        return mirrors_.autoReadIs ? 2 : 1;
    default:
        return 0;
    }
}

std::string SettingsViewController::tableViewTitleForHeaderInSection(TableView&, int section) {
    switch (section) {
    case 0:
        return "Sleep Mode";
    case 1:
        return "Calibration";
    case 2:
        return "Threshold & Alarm Setting";
    case 3:
        return "Auto Reading";
    default:
        return "  ";
    }
}

float SettingsViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return kRowHeight;
}

std::shared_ptr<TableViewCell>
SettingsViewController::tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath path) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    // Cells are reused under the identifier "Cell", and a new one is made only when none is free.
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
    using S = SettingsViewController;
    // Section and row fold into one key: section 2, row 1 gives 21. This holds while no section
    // has 10 or more rows. Unmatched keys leave the dequeued cell unchanged, though it is still
    // styled.
    switch (path.section * 10 + path.row) {
    case 0:
        cell =
            configureSwitchRow(cell, switchSleep_, mirrors_.sleepModeBOOL, kSleepTag, "Auto Sleep",
                               sleepDetail(mirrors_.sleepModeBOOL), &S::sleepOnOff);
        break;
    case 10:
        cell = configureSwitchRow(cell, switchCal_, mirrors_.calibrationISBool, kCalibrationTag,
                                  "Calibration", "Enable for calibration", &S::calOnOff);
        break;
    case 20:
        cell = configureSwitchRow(cell, switchThresh_, mirrors_.thresholdIsBOOL, kThresholdTag,
                                  "Threshold", "On / Off", &S::treshOnOff);
        break;
    case 21:
        cell = configureSliderRow(cell, sliderTresh_, mirrors_.threshhold, 100.0f,
                                  kThresholdSliderTag, "Threshold", &S::treshSliderAction);
        break;
    case 22:
        cell = configureSwitchRow(cell, alarmSwitch_, mirrors_.alarmState, kAlarmTag, "Audio Alarm",
                                  alarmDetail(mirrors_.alarmState), &S::alarmOnOff);
        break;
    case 30:
        cell = configureSwitchRow(cell, switchAutoR_, mirrors_.autoReadIs, kAutoReadingTag,
                                  "Auto Reading", "Enable for interval", &S::autpROnOff);
        break;
    case 31:
        cell = configureSliderRow(cell, sliderInter_, mirrors_.interval, 30.0f, kIntervalSliderTag,
                                  "Reading Interval", &S::interSliderAction);
        break;
    default:
        break;
    }
    style(*cell);
    return cell;
}

std::shared_ptr<TableViewCell> SettingsViewController::configureSwitchRow(
    std::shared_ptr<TableViewCell> cell, std::shared_ptr<Switch>& control, bool on, int tag,
    const char* text, const char* detail, SwitchAction action) {
    // `control` is the member passed by reference. The switch is made the first time its row is
    // configured, and later calls only update its state.
    bool made = !control;
    if (made) control = std::make_shared<Switch>(Rect());
    control->setOn(on);
    cell->setTag(tag);
    cell->setAccessoryView(control);
    cell->addSubview(control);
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    // A switch lives as long as the controller and is reused for its row, so its action is
    // attached once.
    if (made) control->addAction([this, action](View*) { (this->*action)(); });
    return cell;
}

std::shared_ptr<TableViewCell> SettingsViewController::configureSliderRow(
    std::shared_ptr<TableViewCell> cell, std::shared_ptr<Slider>& control, float value,
    float maximum, int tag, const char* text, SliderAction action) {
    // Unlike a switch, a new slider replaces the member at every configuration and gets a fresh
    // action. Its range is 1 to `maximum`: 100 for the threshold and 30 for the interval.
    control = std::make_shared<Slider>(Rect(10, 10, 125, 0));
    control->setMinimumValue(1.0f);
    control->setMaximumValue(maximum);
    control->setValue(value);
    control->setContinuous(true);
    cell->setTag(tag);
    cell->setAccessoryView(control);
    cell->addSubview(control);
    cell->textLabel()->setText(text);
    // The detail shows the slider's current value with two decimals.
    cell->detailTextLabel()->setText(twoDecimals(control->value()));
    // The member-function pointer is bound to this controller, and the fired slider is passed on
    // as `sender`.
    control->addAction([this, action](View* sender) { (this->*action)(sender); });
    return cell;
}

void SettingsViewController::style(TableViewCell& cell) {
    // The rounded background shows the table's pattern at its corners.
    cell.setBackgroundColor(Color::clear());
    // Every call makes new background and selected views, replacing the cell's previous ones.
    auto background = std::make_shared<GradientView>();
    background->setCornerRadius(kCellCornerRadius);
    cell.setBackgroundView(background);

    auto selected = std::make_shared<ShadowedTableView>();
    selected->setCornerRadius(kCellCornerRadius);
    selected->setAlpha(kSelectedBackgroundAlpha);
    cell.setSelectedBackgroundView(selected);

    Label* detail = cell.detailTextLabel();
    detail->setBackgroundColor(Color::clear());
    // Detail text is dark gray (white at one third) and the title is black, both with a white
    // shadow.
    detail->setTextColor(Color::white(1.0f / 3.0f));
    detail->setShadowColor(Color::white(1));
    Label* text = cell.textLabel();
    text->setBackgroundColor(Color::clear());
    text->setTextColor(Color::white(0));
    text->setShadowColor(Color::white(1));
}

void SettingsViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView,
                                                              IndexPath path) {
    // Selection only flashes, since the rows act through their controls.
    tableView.deselectRowAtIndexPath(path, true);
}

void SettingsViewController::setDetailText(int tag, const std::string& text) {
    // If no view carries the tag, or the view is not a cell, nothing changes.
    if (auto* cell = dynamic_cast<TableViewCell*>(myTableView->viewWithTag(tag)))
        cell->detailTextLabel()->setText(text);
}

void SettingsViewController::sleepOnOff() {
    mirrors_.sleepModeBOOL = switchSleep_->isOn();
    setDetailText(kSleepTag, sleepDetail(mirrors_.sleepModeBOOL));
    // The idle timer follows the switch at once, before the preference is written.
    Application::shared().setIdleTimerDisabled(mirrors_.sleepModeBOOL);
    UserDefaults::standardUserDefaults().setBool(mirrors_.sleepModeBOOL, prefs::kSleepModeIs);
}

void SettingsViewController::calOnOff() {
    mirrors_.calibrationISBool = switchCal_->isOn();
    // Calibration has no detail text to refresh, so only the mirror and the preference change.
    UserDefaults::standardUserDefaults().setBool(mirrors_.calibrationISBool, prefs::kCalibrationIs);
}

void SettingsViewController::treshOnOff() {
    mirrors_.thresholdIsBOOL = switchThresh_->isOn();
    UserDefaults::standardUserDefaults().setBool(mirrors_.thresholdIsBOOL, prefs::kThreshholdIs);
    // The reload adds or removes the slider and alarm rows. The same switch instance is kept
    // because configureSwitchRow reuses it.
    reLoad();
}

void SettingsViewController::alarmOnOff() {
    mirrors_.alarmState = alarmSwitch_->isOn();
    setDetailText(kAlarmTag, alarmDetail(mirrors_.alarmState));
    UserDefaults::standardUserDefaults().setBool(mirrors_.alarmState, prefs::kAlarmIsOn);
}

void SettingsViewController::autpROnOff() {
    mirrors_.autoReadIs = switchAutoR_->isOn();
    UserDefaults::standardUserDefaults().setBool(mirrors_.autoReadIs, prefs::kReadAutoIs);
    reLoad();
}

void SettingsViewController::treshSliderAction(View* sender) {
    // The cast relies on this action being attached only to sliders, in configureSliderRow.
    mirrors_.threshhold = static_cast<Slider*>(sender)->value();
    setDetailText(kThresholdSliderTag, twoDecimals(mirrors_.threshhold));
    // The full float is stored, even though the detail shows only two decimals.
    UserDefaults::standardUserDefaults().setFloat(mirrors_.threshhold, prefs::kOffSetForThreshhold);
}

void SettingsViewController::interSliderAction(View* sender) {
    mirrors_.interval = static_cast<Slider*>(sender)->value();
    setDetailText(kIntervalSliderTag, twoDecimals(mirrors_.interval));
    UserDefaults::standardUserDefaults().setFloat(mirrors_.interval, prefs::kReadingInterval);
}

void SettingsViewController::reLoad() {
    // reloadData queries every row again, so each slider is rebuilt.
    myTableView->reloadData();
}

} // namespace quillet
