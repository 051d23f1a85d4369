/*
 * Keeps what code outside the views presents over a window, from the call that adds it to the
 * onEnd report that finishes it. A presentation enters through add(), which numbers it and returns
 * a control; on an open window, confirm, cancel and close() all lead to Window::end(). The open
 * flag decides whether an end still counts, and changed_ is called once the list has changed.
 */
#include "ui/Window.h"

#include <algorithm>

#include "foundation/Scheduler.h"

namespace pane::ui {

namespace {
// Windows by number, for platform prompts that are given only a number.
std::vector<Window*>& liveWindows() {
    static std::vector<Window*> windows;
    return windows;
}
} // namespace

Window::Window(int number, std::function<void()> changed) : number_(number), changed_(std::move(changed)) {
    liveWindows().push_back(this);
}

Window::~Window() {
    std::erase(liveWindows(), this);
}

// Searches from the newest back, so of two open windows numbered 3 the later one wins. The list
// owns nothing; lock() fails for a window whose last owner has gone, and the search goes on.
std::shared_ptr<Window> Window::withNumber(int number) {
    auto& windows = liveWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->number_ == number && (*it)->open_) {
            if (auto window = (*it)->weak_from_this().lock())
                return window;
        }
    }
    return nullptr;
}

bool SheetControl::isOpen() const {
    auto presentation = presentation_.lock();
    return presentation && presentation->open;
}

void SheetControl::end(bool confirmed) const {
    auto window = window_.lock();
    auto presentation = presentation_.lock();
    if (window && presentation)
        window->end(presentation, confirmed);
}

SheetControl Window::add(std::shared_ptr<detail::ExternalPresentation> presentation) {
    presentation->id = nextId_++;
    if (!open_) {
        // Nothing to show it over: it ends as cancelled, after the caller has its control.
        presentation->open = false;
        Scheduler::main().async([presentation] {
            if (presentation->onEnd)
                presentation->onEnd(false);
        });
        return SheetControl(weak_from_this(), presentation);
    }
    external_.push_back(presentation);
    if (changed_)
        changed_();
    return SheetControl(weak_from_this(), presentation);
}

SheetControl Window::presentSheet(std::function<Element(SheetControl)> body,
                                  std::function<void(bool)> onEnd) {
    auto presentation = std::make_shared<detail::ExternalPresentation>();
    presentation->kind = Presentation::Kind::sheet;
    presentation->onEnd = std::move(onEnd);
    // The body gets a control that does not own the presentation, so no cycle.
    std::weak_ptr<detail::ExternalPresentation> weak = presentation;
    std::weak_ptr<Window> window = weak_from_this();
    presentation->body = [body = std::move(body), weak, window] { return body(SheetControl(window, weak)); };
    return add(std::move(presentation));
}

SheetControl Window::presentAlert(std::string title, std::optional<std::string> message,
                                  std::vector<AlertButton> buttons, std::function<void(bool)> onEnd) {
    auto presentation = std::make_shared<detail::ExternalPresentation>();
    presentation->kind = Presentation::Kind::alert;
    presentation->title = std::move(title);
    presentation->message = std::move(message);
    presentation->buttons = std::move(buttons);
    presentation->onEnd = std::move(onEnd);
    return add(std::move(presentation));
}

SheetControl Window::controlFor(const std::shared_ptr<detail::ExternalPresentation>& presentation) {
    return SheetControl(weak_from_this(), presentation);
}

void Window::end(const std::shared_ptr<detail::ExternalPresentation>& presentation, bool confirmed) {
    if (!presentation->open)
        return;
    // Cleared before any callback runs, so an onEnd that ends the same presentation again returns
    // at once.
    presentation->open = false;
    // Callers pass a pointer of their own, not a reference into external_: this erase would
    // otherwise change what onEnd is read from below.
    std::erase(external_, presentation);
    if (changed_)
        changed_();
    if (presentation->onEnd)
        presentation->onEnd(confirmed);
}

void Window::close() {
    if (!open_)
        return;
    // Cleared first, so a sheet that an onEnd presents during the loop is turned away by add().
    open_ = false;
    // A copy, because end() erases from external_ while the loop runs.
    auto presentations = external_;
    for (auto& presentation : presentations)
        end(presentation, false);
}

} // namespace pane::ui
