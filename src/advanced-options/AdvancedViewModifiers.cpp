/*
 * Attaches each advanced-options sheet to the content it modifies and passes the presentation flag
 * on, so the sheet's own buttons can close it.
 */
#include "advanced-options/AdvancedViewModifiers.h"

#include "advanced-options/GroupAdvancedView.h"
#include "advanced-options/UserAdvancedView.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

Element UserAdvancedViewModifier::body(Element content) const {
    // The flag is captured by value at both levels, so making the view later doesn't depend on
    // this modifier still existing.
    return content.sheet(
        isPresented,
        [presented = isPresented] {
            return Child<UserAdvancedView>(
                [presented] { return std::make_shared<UserAdvancedView>(presented); });
        },
        onDismiss);
}

Element GroupAdvancedViewModifier::body(Element content) const {
    return content.sheet(
        isPresented,
        [presented = isPresented] {
            return Child<GroupAdvancedView>(
                [presented] { return std::make_shared<GroupAdvancedView>(presented); });
        },
        onDismiss);
}

} // namespace pane
