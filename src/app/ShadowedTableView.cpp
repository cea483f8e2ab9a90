/*
 * Keeps three gradient shadow layers in place at each layout. The origin shadow sits at the back
 * of the table's layer at the scroll offset. The top and bottom shadows hang on the first and last
 * cells only while those rows are visible. shadowAsInverse builds the layers, attachShadow inserts
 * them at index 0, and dropShadow removes and releases them.
 */
#include "app/ShadowedTableView.h"

namespace quillet {

namespace {
constexpr float kShadowHeight = 90;
constexpr float kInverseShadowHeight = 10;
constexpr float kShadowAlpha = 0.5f;
} // namespace

std::shared_ptr<Layer> ShadowedTableView::shadowAsInverse(bool inverse) const {
    auto layer = std::make_shared<Layer>();
    layer->setFrame(Rect(0, 0, frame().width(), inverse ? kInverseShadowHeight : kShadowHeight));
    // The thin band is as dark per point as the wide one.
    Color dark = Color::white(0, inverse ? kShadowAlpha * kInverseShadowHeight / kShadowHeight
                                         : kShadowAlpha);
    // The light end takes the table's background color with alpha 0, or white when none is set, so
    // the band fades into the background.
    Color light = backgroundColor().value_or(Color::white(1));
    light.alpha = 0;
    if (inverse)
        layer->setColors({light, dark});
    else
        layer->setColors({dark, light});
    return layer;
}

void ShadowedTableView::layoutSubviews() {
    TableView::layoutSubviews();

    if (!originShadow_) {
        originShadow_ = shadowAsInverse(false);
        layer().insertSublayer(originShadow_, 0);
    } else if (layer().sublayers().empty() || layer().sublayers().front() != originShadow_) {
        layer().insertSublayer(originShadow_, 0);
    }

    // Actions are disabled so the band does not animate as it moves while scrolling.
    LayerTransaction::begin();
    LayerTransaction::setDisableActions(true);
    Rect origin = originShadow_->frame();
    // A y of contentOffset pins the band to the top of the visible area.
    originShadow_->setFrame(Rect(origin.x(), contentOffset(), frame().width(), origin.height()));
    LayerTransaction::commit();

    std::vector<IndexPath> visible = indexPathsForVisibleRows();
    if (visible.empty()) {
        dropShadow(topShadow_);
        dropShadow(bottomShadow_);
        return;
    }

    TableViewCell* first =
        visible.front() == IndexPath{0, 0} ? cellForRowAtIndexPath(visible.front()) : nullptr;
    if (first) {
        attachShadow(topShadow_, true, *first);
        Rect f = topShadow_->frame();
        topShadow_->setFrame(
            Rect(f.x(), -kInverseShadowHeight, first->frame().width(), f.height()));
    } else {
        dropShadow(topShadow_);
    }

    int lastSection = numberOfSections() - 1;
    IndexPath lastRow{lastSection, numberOfRowsInSection(lastSection) - 1};
    TableViewCell* last =
        visible.back() == lastRow ? cellForRowAtIndexPath(visible.back()) : nullptr;
    if (last) {
        attachShadow(bottomShadow_, false, *last);
        Rect f = bottomShadow_->frame();
        bottomShadow_->setFrame(
            Rect(f.x(), last->frame().height(), last->frame().width(), f.height()));
    } else {
        dropShadow(bottomShadow_);
    }
}

void ShadowedTableView::attachShadow(std::shared_ptr<Layer>& shadow, bool inverse,
                                     TableViewCell& cell) {
    if (!shadow) shadow = shadowAsInverse(inverse);
    const auto& sublayers = cell.layer().sublayers();
    // A shadow already at the back of the cell's layer is not inserted again.
    if (sublayers.empty() || sublayers.front() != shadow) cell.layer().insertSublayer(shadow, 0);
}

void ShadowedTableView::dropShadow(std::shared_ptr<Layer>& shadow) {
    if (!shadow) return;
    shadow->removeFromSuperlayer();
    shadow.reset();
}

} // namespace quillet
