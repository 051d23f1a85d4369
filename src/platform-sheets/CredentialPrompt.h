#pragma once
// The platform's credential prompt as a sheet of the toolkit: a name field, a
// password field and the confirming button, over the window the request names,
// or over the pane's own window for a prompt that names none. Installs itself
// as the prompt presenter while it lives.

#include <memory>

#include "platform/PromptPresenter.h"

namespace pane::ui {
class Window;
}

namespace pane {

class CredentialPrompt final : public PromptPresenter {
public:
    // `fallback`: where a window-less prompt is shown.
    explicit CredentialPrompt(std::weak_ptr<ui::Window> fallback);
    ~CredentialPrompt() override;

    void present(const PromptRequest& request, std::function<void(PromptAnswer)> answer) override;

private:
    std::weak_ptr<ui::Window> fallback_;
};

} // namespace pane
