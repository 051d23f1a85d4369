#pragma once
// The host of a user's picture editor. Made once for each placed view, with its
// editor and its coordinator, which it keeps; every render runs the update
// step, which hands the editor the user's picture and names, and opens the
// picker when `presented` turns true (after an administrator's authentication
// for anyone but the logged-in user). The coordinator answers the editor: it
// turns a chosen picture into JPEG data of at most 256 pixels a side and saves
// it to the user's record.

#include <memory>
#include <optional>
#include <source_location>
#include <vector>

#include "core/Account.h"
#include "platform-sheets/AvatarEditor.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class AvatarView final : public ui::View, public std::enable_shared_from_this<AvatarView> {
public:
    static constexpr double largestSide = 256;

    AvatarView(std::shared_ptr<User> shownUser, ui::Binding<bool> isPresented);
    ui::Element body() override;

    std::shared_ptr<User> user;
    ui::Binding<bool> presented;
    // False where the view only hosts the editor (a row's picture button draws the picture).
    bool showsPicture = true;

    // What the view was made with; the coordinator keeps it unchanged.
    struct Value {
        std::shared_ptr<User> user;
        ui::Binding<bool> presented;
    };

    class Coordinator final : public AvatarEditorDelegate, public std::enable_shared_from_this<Coordinator> {
    public:
        explicit Coordinator(Value madeFrom) : representable(std::move(madeFrom)) {}

        const Value representable;
        std::weak_ptr<ui::Window> window;

        void savePicture(const std::vector<std::uint8_t>& jpeg,
                         const std::optional<std::vector<std::uint8_t>>& avatarData,
                         const std::shared_ptr<User>& forUser);

        void avatarViewController(AvatarEditor& editor, const Contact& contactAvatarDidChange) override;
        bool avatarViewControllerCanPresentAvatarPicker(AvatarEditor& editor) override;
        void avatarViewControllerDidClickAvatarOverlay(AvatarEditor& editor) override;
        void avatarViewControllerDidFinishEditing(AvatarEditor& editor, bool cancelled) override;

    private:
        // A save that may still ask for an administrator `asksLeft` times.
        void savePicture(const std::vector<std::uint8_t>& jpeg,
                         const std::optional<std::vector<std::uint8_t>>& avatarData,
                         const std::shared_ptr<User>& forUser, int asksLeft);
        void lookUpAndSave(const std::string& shortName, std::vector<std::uint8_t> jpeg,
                           std::optional<std::vector<std::uint8_t>> avatarData, std::source_location where);
    };

    std::shared_ptr<AvatarEditor> makeEditorController();
    void updateEditorController(AvatarEditor& editor);
    std::shared_ptr<Coordinator> makeCoordinator() const;

    bool isCurrentUser() const { return isCurrentUser(user.get()); }
    // Whether the user's record has the user ID of the logged-in user's.
    static bool isCurrentUser(const User* shown);
    // Opens the editor's picker on a later turn of the main queue.
    static void presentAvatarPickerSoon(const std::shared_ptr<AvatarEditor>& editor);

    const std::shared_ptr<AvatarEditor>& editor() const { return editor_; }
    const std::shared_ptr<Coordinator>& coordinator() const { return coordinator_; }

private:
    void openPickerWhenAsked(const std::shared_ptr<AvatarEditor>& editor);

    std::shared_ptr<AvatarEditor> editor_;
    std::shared_ptr<Coordinator> coordinator_;
    bool wasPresented_ = false;
};

} // namespace pane
