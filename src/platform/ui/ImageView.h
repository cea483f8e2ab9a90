#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <string>

namespace quillet {

// A view showing an image: a bundle image by name, or PNG bytes the app holds (a picture it
// downloaded or was given), which show instead of the named image when present.
class ImageView : public View {
public:
    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    const std::string& image() const { return image_; }
    void setImage(std::string image);
    const Bytes& imageData() const { return imageData_; }
    void setImageData(Bytes png);

private:
    std::string image_;
    Bytes imageData_;
};

} // namespace quillet
