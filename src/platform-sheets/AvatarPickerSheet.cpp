/*
 * Lets a person choose a picture from a library list or from a file, shows a preview, and hands
 * the bytes to a callback when the sheet ends. Both sources write the same chosen bytes and name,
 * so the latest successful choice is what the preview shows and Done returns. The sheet object is
 * shared with the end handler, which reads the choice after the form has closed.
 */
#include "platform-sheets/AvatarPickerSheet.h"

#include "platform/Images.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
constexpr double librarySide = 48;
constexpr double previewSide = 128;

// Copies the bytes into a shared, immutable buffer, so the image does not depend on the caller's
// storage. One side length serves as both width and height, for example 48 by 48 in the library
// row.
ImageContent pictureOf(const ContactBytes& bytes, std::string name, double side) {
    ImageContent content;
    content.name = std::move(name);
    content.data = std::make_shared<const ContactBytes>(bytes);
    content.width = side;
    content.height = side;
    return content;
}
} // namespace

AvatarPickerSheet::AvatarPickerSheet(std::vector<picture_library::Picture> library)
    : library_(std::move(library)) {}

void AvatarPickerSheet::chooseLibraryPicture(std::size_t index) {
    // An index past the end changes nothing: with three pictures, 0 to 2 are accepted and 3 is
    // ignored.
    if (index >= library_.size())
        return;
    error_.set(std::nullopt);
    chosenName_.set(library_[index].name);
    chosen_.set(library_[index].bytes);
}

// The file has to pass the reader and then decode as a bitmap. A refused file sets only the error
// line, so an earlier choice stays in the preview and Done still returns it.
void AvatarPickerSheet::chooseFile(const std::string& machinePath) {
    auto bytes = images::readPictureFile(machinePath);
    // The header passed; the picture must also decode.
    if (bytes && !images::Bitmap::fromData(*bytes))
        bytes = PlatformError{0, "The file is not a PNG or JPEG picture."};
    if (!bytes) {
        error_.set(bytes.error().localizedDescription);
        return;
    }
    error_.set(std::nullopt);
    // Keeps the part after the last slash as the name: for "/pics/cat.png" the slash is at 5 and
    // `substr(6)` gives "cat.png". A path without a slash is used whole.
    const auto slash = machinePath.find_last_of('/');
    chosenName_.set(slash == std::string::npos ? machinePath : machinePath.substr(slash + 1));
    chosen_.set(std::move(*bytes));
}

Element AvatarPickerSheet::libraryRow() {
    std::vector<Element> buttons;
    for (std::size_t i = 0; i < library_.size(); ++i) {
        const auto& picture = library_[i];
        const bool selected = chosenName_.get() == picture.name;
        // The action keeps the index, not the picture; this works because `library_` is not
        // changed after construction.
        buttons.push_back(Button(Image(pictureOf(picture.bytes, picture.name, librarySide)).clipCircle(),
                                 [this, i] { chooseLibraryPicture(i); })
                              .identifier("library-" + picture.name)
                              .accessibilityLabel(selected ? picture.name + ", chosen" : picture.name)
                              .id(picture.name));
    }
    if (buttons.empty())
        return Verbatim("The picture library is empty.").foregroundColor(Color::secondary);
    return HStack(std::move(buttons)).identifier("picture-library");
}

Element AvatarPickerSheet::preview() {
    const auto& chosen = chosen_.get();
    if (!chosen)
        return Verbatim("No picture chosen.").foregroundColor(Color::secondary).identifier("picture-preview");
    return Image(pictureOf(*chosen, chosenName_.get(), previewSide))
        .clipCircle()
        .identifier("picture-preview")
        .accessibilityLabel("Preview of " + chosenName_.get());
}

Element AvatarPickerSheet::body() {
    Element chooseFileButton =
        Button(Verbatim("Choose File…"), [this] { showFileChooser_.set(true); })
            .identifier("choose-file")
            .fileChooser("Choose a Picture",
                         Binding<bool>([this] { return showFileChooser_.get(); },
                                       [this](bool shown) { showFileChooser_.set(shown); }),
                         {"public.png", "public.jpeg"}, [this](std::optional<std::string> path) {
                             if (path)
                                 chooseFile(*path);
                         });
    std::vector<Element> rows{libraryRow(), chooseFileButton, preview()};
    if (const auto& error = error_.get())
        rows.push_back(Verbatim(*error).foregroundColor(Color::red).errorLine().identifier("picture-error"));
    // The buttons take a copy of the control, so `setControl` has to run before the body is built,
    // as the content builder in `presentAvatarPickerSheet` does.
    const auto control = control_;
    Element cancel = Button(Verbatim("Cancel"), [control] {
                         control.cancel();
                     }).keyboardShortcut(KeyboardShortcut::cancelAction());
    // Disabled until there is a choice, so confirming with this button has bytes to hand out.
    Element done = Button(Verbatim("Done"), [control] { control.confirm(); })
                       .keyboardShortcut(KeyboardShortcut::defaultAction())
                       .disabled(!chosen_.get());
    return Form({Section(std::move(rows), Verbatim("Choose a picture"))})
        .formStyleGrouped()
        .identifier("avatar-picker")
        .accessibilityLabel("Choose a picture")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction, cancel),
                  ToolbarItem(ToolbarPlacement::confirmationAction, done)});
}

void presentAvatarPickerSheet(ui::Window& window, std::function<void(std::optional<ContactBytes>)> ended) {
    auto sheet = std::make_shared<AvatarPickerSheet>(picture_library::pictures());
    window.presentSheet(
        [sheet](SheetControl control) {
            sheet->setControl(control);
            return Embed(sheet);
        },
        [sheet, ended = std::move(ended)](bool confirmed) {
            // A cancel yields none even if a picture had been chosen. `ended` is called without a
            // check, so callers must pass a callable function.
            ended(confirmed ? sheet->chosen() : std::nullopt);
        });
}

} // namespace pane
