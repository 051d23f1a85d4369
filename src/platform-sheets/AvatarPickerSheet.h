#pragma once
// The platform's picture picker as a sheet over a window: the pictures of the
// system's library, "Choose File…" (the toolkit's file chooser, the path taken
// inside the machine's root and checked as untrusted input), a scaled preview
// of the chosen picture, "Cancel" and "Done". `ended` gets the chosen picture's
// bytes on Done and none on Cancel, once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform-sheets/AvatarEditor.h"
#include "platform/PictureLibrary.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

class AvatarPickerSheet final : public ui::View {
public:
    explicit AvatarPickerSheet(std::vector<picture_library::Picture> library);
    ui::Element body() override;
    void setControl(ui::SheetControl control) { control_ = std::move(control); }

    // The picture Done hands out; none until one is chosen.
    const std::optional<ContactBytes>& chosen() const { return chosen_.peek(); }
    void chooseLibraryPicture(std::size_t index);
    // A file of the simulated disk; a refused one shows an error line.
    void chooseFile(const std::string& machinePath);

private:
    ui::Element libraryRow();
    ui::Element preview();

    std::vector<picture_library::Picture> library_;
    ui::State<std::optional<ContactBytes>> chosen_{std::nullopt};
    ui::State<std::string> chosenName_{std::string()};
    ui::State<std::optional<std::string>> error_{std::nullopt};
    ui::State<bool> showFileChooser_{false};
    ui::SheetControl control_;
};

void presentAvatarPickerSheet(ui::Window& window, std::function<void(std::optional<ContactBytes>)> ended);

} // namespace pane
