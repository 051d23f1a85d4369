/*
 * Ties a sheet to a boolean flag. While the flag reads true, attachSheet() overlays the content
 * with a hidden SheetPresenter, which presents the sheet when it appears and cancels it when it
 * disappears. The sheet's end sets the flag back.
 */
#include "platform-sheets/AttachedSheet.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
// Keeps a platform sheet presented while a view's flag says so.
class SheetPresenter final : public View {
public:
    SheetPresenter(Binding<bool> isPresented, Work onDismiss, PresentSheet present)
        : isPresented_(std::move(isPresented)), onDismiss_(std::move(onDismiss)),
          present_(std::move(present)) {}

    Element body() override {
        return Group({}).onAppear([this] { start(); }).onDisappear([this] { control_.cancel(); });
    }

private:
    void start() {
        // Copies the binding and the work instead of capturing this, so it can run after the
        // presenter has gone. The flag may already be false when clearing it closed the sheet.
        Work ended = [isPresented = isPresented_, onDismiss = onDismiss_] {
            if (isPresented.get())
                isPresented.set(false);
            if (onDismiss)
                onDismiss();
        };
        std::shared_ptr<Window> window;
        environment().withCurrentWindow([&](std::shared_ptr<Window> shown) { window = std::move(shown); });
        // Without a window nothing is presented, but the flag must still be reset; that is queued,
        // not done inside onAppear.
        if (!window) {
            Scheduler::main().async(ended);
            return;
        }
        control_ = present_(window, ended);
    }

    Binding<bool> isPresented_;
    Work onDismiss_;
    PresentSheet present_;
    SheetControl control_;
};
} // namespace

Element attachSheet(Element content, const std::string& id, Binding<bool> isPresented, Work onDismiss,
                    PresentSheet present) {
    if (content.empty() || !isPresented.get())
        return content;
    return content.overlay(Child<SheetPresenter>([isPresented, onDismiss, present] {
                               return std::make_shared<SheetPresenter>(isPresented, onDismiss, present);
                           })
                               .id(id)
                               .hidden());
}

} // namespace pane
