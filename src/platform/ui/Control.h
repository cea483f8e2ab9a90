#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace quillet {

// A view that sends its actions when the user works it. Actions are bound by name from the
// interface file (or added in code) and receive the control as sender.
class Control : public View {
public:
    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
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

} // namespace quillet
