#pragma once

#include "platform/ui/Control.h"

#include <map>
#include <string>
#include <string_view>

namespace quillet {

// A push button with a title, an image and a background image per state.
class Button : public Control {
public:
    using Control::Control;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    void setTitle(std::string_view title, ControlState state = ControlState::Normal);
    std::string title(ControlState state = ControlState::Normal) const;
    // The state shown now: disabled, else selected, else normal.
    ControlState state() const;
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

} // namespace quillet
