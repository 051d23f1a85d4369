#pragma once
// The stand-in help viewer's page as a sheet over the pane's window: the
// topic's title, its text and a Done button. Installs itself as the help
// presenter while it lives; a newer page replaces the one shown.

#include <memory>
#include <string>

#include "platform/HelpViewer.h"
#include "ui/Window.h"

namespace pane {

class HelpSheet final : public help_viewer::HelpPresenter {
public:
    explicit HelpSheet(std::weak_ptr<ui::Window> window);
    ~HelpSheet() override;

    void show(const std::string& anchor, const help_viewer::HelpPage& page) override;

private:
    std::weak_ptr<ui::Window> window_;
    ui::SheetControl shown_;
};

} // namespace pane
