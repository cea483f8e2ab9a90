/*
 * Registers the image name as a settable property and imageData as read-only, so interface files
 * cannot set it; each setter calls changed() only when the value differs.
 */
#include "platform/ui/ImageView.h"

namespace quillet {

const ViewClass ImageView::kViewClass{
    "ImageView",
    &View::kViewClass,
    {
        property<ImageView>("image", &ImageView::image, &ImageView::setImage),
        readOnlyProperty<ImageView>("imageData", &ImageView::imageData),
    }};

void ImageView::setImage(std::string image) {
    if (image_ == image) return;
    image_ = std::move(image);
    changed();
}

void ImageView::setImageData(Bytes png) {
    if (imageData_ == png) return;
    imageData_ = std::move(png);
    changed();
}

} // namespace quillet
