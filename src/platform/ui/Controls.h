#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <string>

namespace quillet {

enum class TextAlignment { Left, Center, Right };

// A view showing one piece of text.
class Label : public View {
public:
    using View::View;
    const char* className() const override { return "Label"; }
    const std::string& text() const { return text_; }
    void setText(std::string_view text);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color);
    float fontSize() const { return fontSize_; }
    void setFontSize(float size);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // A copy of the text drawn behind it in this colour, moved by the offset; none by default.
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);

private:
    std::string text_;
    Color textColor_ = Color::white(0);
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    float fontSize_ = 17;
    TextAlignment alignment_ = TextAlignment::Left;
};

// A view that sends its actions when the user works it. Actions are bound by name from the
// interface file (or added in code) and receive the control as sender.
class Control : public View {
public:
    using View::View;
    using Action = std::function<void(View* sender)>;
    void addAction(Action action) { actions_.push_back(std::move(action)); }
    void sendActions();
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    std::vector<Action> actions_;
    bool enabled_ = true;
    bool selected_ = false;
};

enum class ControlState { Normal, Highlighted, Selected, Disabled };

// A push button with a title, an image and a background image per state.
class Button : public Control {
public:
    using Control::Control;
    const char* className() const override { return "Button"; }
    void setTitle(std::string_view title, ControlState state = ControlState::Normal);
    std::string title(ControlState state = ControlState::Normal) const;
    // The title shown now (the current state's, else the normal one).
    std::string currentTitle() const;
    void setImage(std::string_view image, ControlState state = ControlState::Normal);
    std::string image(ControlState state = ControlState::Normal) const;
    void setBackgroundImage(std::string_view image, ControlState state = ControlState::Normal);
    std::string backgroundImage(ControlState state = ControlState::Normal) const;
    const Color& titleColor() const { return titleColor_; }
    void setTitleColor(Color color);
    void handleTap() override;

private:
    std::map<ControlState, std::string> titles_, images_, backgroundImages_;
    Color titleColor_ = Color::rgb(0.2f, 0.3f, 0.5f);
};

// An on/off switch. Setting the state in code sends no action; the user's change does.
class Switch : public Control {
public:
    using Control::Control;
    const char* className() const override { return "Switch"; }
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // The user turned the switch to `on`: the state changes, then the actions run.
    void userSetOn(bool on);

private:
    bool on_ = false;
};

// A slider between a minimum and a maximum; the value is kept inside the range. A continuous
// slider sends its actions on every movement, another only when the user lets go.
class Slider : public Control {
public:
    using Control::Control;
    const char* className() const override { return "Slider"; }
    float value() const { return value_; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return minimum_; }
    void setMinimumValue(float minimum);
    float maximumValue() const { return maximum_; }
    void setMaximumValue(float maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }
    // The user moved the thumb to `value`; `released` is true when the finger lifts.
    void userMoved(float value, bool released);

private:
    float value_ = 0;
    float minimum_ = 0;
    float maximum_ = 1;
    bool continuous_ = true;
};

// A view showing an image: a bundle image by name, or PNG bytes the app holds (a picture it
// downloaded or was given), which show instead of the named image when present.
class ImageView : public View {
public:
    using View::View;
    const char* className() const override { return "ImageView"; }
    const std::string& image() const { return image_; }
    void setImage(std::string image);
    const Bytes& imageData() const { return imageData_; }
    void setImageData(Bytes png);

private:
    std::string image_;
    Bytes imageData_;
};

// Scrollable, read-only text. The content height follows from the text and the width (a fixed
// line height and an average glyph width, as the screen lays it out).
class TextView : public View {
public:
    using View::View;
    const char* className() const override { return "TextView"; }
    const std::string& text() const { return text_; }
    void setText(std::string text);
    float fontSize() const { return fontSize_; }
    void setFontSize(float size);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color);
    float contentHeight() const;
    float contentOffset() const { return contentOffset_; }
    void setContentOffset(float offset, bool animated = false);
    // Scrolls the least distance that makes `rect` (in content coordinates) visible.
    void scrollRectToVisible(Rect rect, bool animated);
    bool lastScrollAnimated() const { return lastScrollAnimated_; }
    float lineHeight() const { return fontSize_ * 1.25f; }

private:
    std::string text_;
    float fontSize_ = 14;
    Color textColor_ = Color::white(0);
    float contentOffset_ = 0;
    bool lastScrollAnimated_ = false;
};

// A busy spinner.
class ActivityIndicatorView : public View {
public:
    using View::View;
    const char* className() const override { return "ActivityIndicator"; }
    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();

private:
    bool animating_ = false;
};

} // namespace quillet
