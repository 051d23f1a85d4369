#pragma once
// Shows the platform's credential prompts. The host installs one that presents
// a sheet over the pane's window; tests install one that answers as a person
// would. The answer may come later, on the main queue.

#include <functional>
#include <optional>
#include <string>

#include "foundation/Secret.h"

namespace pane {

struct PromptRequest {
    std::optional<int> windowNumber; // none: a prompt of its own, not attached to a window
    std::string title;
    std::string subtitle;
    std::string userName; // shown in the name field
    bool userNameEditable = true;
    std::string confirmTitle;
    bool offersBiometrics = false;
    bool retry = false; // the previous answer was not accepted
    // Checks an answer before the prompt closes: one it refuses keeps the prompt
    // open, shows `refusal` and clears the password. None: every answer closes it.
    std::function<bool(const std::string& userName, const Secret& password)> accepts;
    std::string refusal;
};

struct PromptAnswer {
    bool cancelled = true;
    std::string userName;
    Secret password;
};

class PromptPresenter {
public:
    virtual ~PromptPresenter() = default;
    virtual void present(const PromptRequest& request, std::function<void(PromptAnswer)> answer) = 0;

    static PromptPresenter* current();
    static void install(PromptPresenter* presenter);
};

} // namespace pane
