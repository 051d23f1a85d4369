#include "views/AvatarView.h"

#include "ui/Elements.h"

namespace pane {

ui::Element AvatarView::body() {
    return ui::Group({}).identifier("avatar-editor");
}

} // namespace pane
