/*
 * Layer setters compare, store and then notify. The notice goes to the view found by climbing to
 * the root layer and reading its view_. LayerTransaction keeps a stack of disable-actions flags in
 * file-level state; when no transaction is open, a separate outer flag is used.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace quillet {

namespace {
std::vector<bool> transactionStack;
bool outerDisableActions = false;
} // namespace

void Layer::changed() {
    if (View* view = owningView()) view->layerChanged();
}

View* Layer::owningView() const {
    const Layer* layer = this;
    // Only the root layer's view_ counts, so a layer whose tree has no backing layer at its top
    // returns null, and its changes notify nothing.
    while (layer->superlayer_)
        layer = layer->superlayer_;
    return layer->view_;
}

void Layer::setFrame(Rect frame) {
    if (frame_ == frame) return;
    frame_ = frame;
    changed();
}
void Layer::setCornerRadius(float radius) {
    if (cornerRadius_ == radius) return;
    cornerRadius_ = radius;
    changed();
}
void Layer::setBackgroundColor(std::optional<Color> color) {
    if (backgroundColor_ == color) return;
    backgroundColor_ = color;
    changed();
}
void Layer::setColors(std::vector<Color> colors) {
    if (colors_ == colors) return;
    colors_ = std::move(colors);
    changed();
}
void Layer::setLocations(std::vector<float> locations) {
    if (locations_ == locations) return;
    locations_ = std::move(locations);
    changed();
}
void Layer::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    changed();
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    // The layer is detached first, so the index counts positions without it. Inserting A at 2 into
    // [A, B, C] gives [B, C, A].
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    changed();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // Requires the layer to be owned by a shared_ptr, as shared_from_this does.
    auto keep = shared_from_this(); // the parent may hold the last reference
    superlayer_ = nullptr;
    std::erase_if(parent->sublayers_, [this](const auto& l) { return l.get() == this; });
    parent->changed();
}

void LayerTransaction::begin() {
    // A new transaction starts with the flag currently in effect, whether from an enclosing
    // transaction or the outer flag.
    transactionStack.push_back(disableActions());
}
void LayerTransaction::commit() {
    if (transactionStack.empty()) return;
    transactionStack.pop_back();
}
void LayerTransaction::setDisableActions(bool disable) {
    // Outside any transaction the setting goes to the outer flag and stays until changed again.
    if (transactionStack.empty()) {
        outerDisableActions = disable;
    } else {
        transactionStack.back() = disable;
    }
}
bool LayerTransaction::disableActions() {
    return transactionStack.empty() ? outerDisableActions : transactionStack.back();
}

} // namespace quillet
