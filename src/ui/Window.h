#pragma once
// Windows: the pane's own, and one for each presented sheet.
//
// Code outside a view (the platform's own sheets: the administrator password
// prompt, the add-user sheet…) presents over a window it was given:
//
//     auto prompt = std::make_shared<PromptState>();
//     window->presentSheet(
//         [prompt](SheetControl sheet) {
//             return Form({SecureField(Verbatim("Password"), bind(prompt->password))})
//                 .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
//                                       Button(Verbatim("Cancel"), [sheet] { sheet.cancel(); })),
//                           ToolbarItem(ToolbarPlacement::confirmationAction,
//                                       Button(Verbatim("OK"), [sheet] { sheet.confirm(); })
//                                           .keyboardShortcut(KeyboardShortcut::defaultAction()))});
//         },
//         [prompt](bool confirmed) { /* read prompt->password when confirmed */ });
//
// The body is rebuilt at every render like a view's body (state it reads is
// observed). The sheet stays until confirm() or cancel(), or until its window
// closes, which counts as a cancel; `onEnd` is told exactly once, on the main
// queue, inside the call that ended it. A sheet presented over a closed window
// ends at once as cancelled (on a later turn of the main queue). The presented
// sheet has a window of its own, so its content can present over it in turn.
// Everything here runs on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformWindow.h"
#include "ui/Node.h"

namespace pane::ui {

class Window;

namespace detail {
struct ExternalPresentation {
    std::uint64_t id = 0;
    Presentation::Kind kind = Presentation::Kind::sheet;
    std::function<Element()> body; // sheet
    std::string title;             // alert
    std::optional<std::string> message;
    std::vector<AlertButton> buttons;
    std::function<void(bool)> onEnd;
    bool open = true;
};
} // namespace detail

// Ends a presentation made with Window::presentSheet or presentAlert. Copies
// share the presentation; once it has ended, they do nothing.
class SheetControl {
public:
    SheetControl() = default;
    void confirm() const { end(true); }
    void cancel() const { end(false); }
    bool isOpen() const;
    void end(bool confirmed) const;

private:
    friend class Window;
    SheetControl(std::weak_ptr<Window> window, std::weak_ptr<detail::ExternalPresentation> presentation)
        : window_(std::move(window)), presentation_(std::move(presentation)) {}

    std::weak_ptr<Window> window_;
    std::weak_ptr<detail::ExternalPresentation> presentation_;
};

// A window is what the platform's own prompts and sheets attach to.
class Window : public PlatformWindow, public std::enable_shared_from_this<Window> {
public:
    // Made by the view host.
    Window(int number, std::function<void()> changed);
    ~Window() override;

    int windowNumber() const override { return number_; }
    // The open window with that number (the newest, should two hosts share one).
    static std::shared_ptr<Window> withNumber(int number);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int number() const { return number_; }
    bool isOpen() const { return open_; }

    SheetControl presentSheet(std::function<Element(SheetControl)> body,
                              std::function<void(bool confirmed)> onEnd);
    // An alert over this window. Pressing a button runs its action and ends the
    // alert: confirmed unless the button has the cancel role. No buttons: one
    // acknowledging "OK" button.
    SheetControl presentAlert(std::string title, std::optional<std::string> message,
                              std::vector<AlertButton> buttons,
                              std::function<void(bool confirmed)> onEnd = {});

    // For the view host.
    const std::vector<std::shared_ptr<detail::ExternalPresentation>>& externalPresentations() const {
        return external_;
    }
    SheetControl controlFor(const std::shared_ptr<detail::ExternalPresentation>& presentation);
    // Closes the window: what is presented over it ends as cancelled.
    void close();

private:
    friend class SheetControl;
    SheetControl add(std::shared_ptr<detail::ExternalPresentation> presentation);
    void end(const std::shared_ptr<detail::ExternalPresentation>& presentation, bool confirmed);

    int number_;
    bool open_ = true;
    std::function<void()> changed_;
    std::vector<std::shared_ptr<detail::ExternalPresentation>> external_;
    std::uint64_t nextId_ = 1;
};

} // namespace pane::ui
