/*
 * Keeps one process-wide presenter pointer in an atomic; installing another replaces it without
 * taking or releasing ownership.
 */
#include "platform/PromptPresenter.h"

#include <atomic>

namespace pane {

namespace {
std::atomic<PromptPresenter*> installed{nullptr};
}

PromptPresenter* PromptPresenter::current() {
    return installed.load();
}

void PromptPresenter::install(PromptPresenter* presenter) {
    installed = presenter;
}

} // namespace pane
