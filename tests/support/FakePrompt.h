#pragma once
// A credential prompt that answers as a person would: each presented prompt
// takes the next scripted answer (or stays open until answered by hand).

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/PromptPresenter.h"

namespace pane::testing {

class ScriptedPrompt final : public PromptPresenter {
public:
    ScriptedPrompt() { PromptPresenter::install(this); }
    ~ScriptedPrompt() override { PromptPresenter::install(nullptr); }

    void answerWith(const std::string& name, const std::string& password) {
        PromptAnswer answer;
        answer.cancelled = false;
        answer.userName = name;
        answer.password = Secret(password);
        script.push_back(std::move(answer));
    }
    void cancel() { script.push_back(PromptAnswer{}); }

    void present(const PromptRequest& request, std::function<void(PromptAnswer)> answer) override {
        requests.push_back(request);
        if (script.empty()) {
            open = std::move(answer);
            return;
        }
        auto next = std::move(script.front());
        script.pop_front();
        answer(std::move(next));
    }

    std::deque<PromptAnswer> script;
    std::vector<PromptRequest> requests;
    std::function<void(PromptAnswer)> open; // a prompt still waiting for its answer
};

} // namespace pane::testing
