#include "advanced-options/AdvancedViewModifiers.h"

#include "advanced-options/AccountAdvancedController.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
Element advancedSheet(Element content, const Binding<bool>& isPresented, const Work& onDismiss,
                      const std::string& identifier) {
    return content.sheet(
        isPresented,
        [isPresented, identifier] {
            const auto account = AccountAdvancedController::shared().account.get();
            return Form({Section({Verbatim(account ? account->displayName.get() : std::string())})})
                .formStyleGrouped()
                .identifier(identifier)
                .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                                      Button(Text("Cancel", "Button label."),
                                             [isPresented] { isPresented.set(false); })
                                          .keyboardShortcut(KeyboardShortcut::cancelAction())),
                          ToolbarItem(ToolbarPlacement::confirmationAction,
                                      Button(Text("OK", "Button label."), [isPresented] {
                                          isPresented.set(false);
                                      }).keyboardShortcut(KeyboardShortcut::defaultAction()))});
        },
        onDismiss);
}
} // namespace

Element UserAdvancedViewModifier::body(Element content) const {
    return advancedSheet(std::move(content), isPresented, onDismiss, "user-advanced-options");
}

Element GroupAdvancedViewModifier::body(Element content) const {
    return advancedSheet(std::move(content), isPresented, onDismiss, "group-advanced-options");
}

} // namespace pane
