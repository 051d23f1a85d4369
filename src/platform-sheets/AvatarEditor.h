#pragma once
// The platform's avatar editor as a toolkit view: it draws the contact's image
// (the "person-circle" symbol without one), reports a click on its edit
// overlay to its delegate, and opens the picture picker over its window when
// told to. A picture chosen there reaches the delegate as a changed contact
// with the picture as its thumbnail; the end of editing follows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

using ContactBytes = std::vector<std::uint8_t>;

// A mutable contact record as the editor takes and hands it back.
struct Contact {
    std::optional<ContactBytes> imageData;
    std::optional<ContactBytes> thumbnailImageData;
    std::optional<ContactBytes> animatedAvatarData;
    std::string givenName;
    std::string phoneticGivenName;

    friend bool operator==(const Contact&, const Contact&) = default;
};

class AvatarEditor;

class AvatarEditorDelegate {
public:
    virtual ~AvatarEditorDelegate() = default;
    // A picture was chosen.
    virtual void avatarViewController(AvatarEditor& editor, const Contact& contactAvatarDidChange) = 0;
    virtual bool avatarViewControllerCanPresentAvatarPicker(AvatarEditor& editor) = 0;
    virtual void avatarViewControllerDidClickAvatarOverlay(AvatarEditor& editor) = 0;
    virtual void avatarViewControllerDidFinishEditing(AvatarEditor& editor, bool cancelled) = 0;
};

class AvatarEditor final : public ui::View, public std::enable_shared_from_this<AvatarEditor> {
public:
    // The behaviour that lets a person edit the picture; any other shows it only.
    static constexpr int editableBehavior = 2;

    ui::Element body() override;

    void setDirectEditing(bool on) { directEditing_ = on; }
    bool directEditing() const { return directEditing_; }
    void setDelegate(std::weak_ptr<AvatarEditorDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AvatarEditorDelegate> delegate() const { return delegate_.lock(); }
    void setContact(Contact contact);
    const Contact& contact() const { return contact_.peek(); }
    void setBehavior(int behavior) { behavior_.set(behavior); }
    int behavior() const { return behavior_.peek(); }
    // The window that shows the editor; none while it is not on screen.
    std::shared_ptr<ui::Window> window() const;

    // Opens the picture picker over the editor's window (nothing without one).
    void presentAvatarPicker();
    // What the picker ended with: a chosen picture, or none for a cancel.
    void pickerEnded(const std::optional<ContactBytes>& chosen);

    // The overlay was clicked (what the page's button does).
    void clickOverlay();

private:
    bool directEditing_ = false;
    std::weak_ptr<AvatarEditorDelegate> delegate_;
    ui::State<Contact> contact_{Contact{}};
    ui::State<int> behavior_{0};
};

} // namespace pane
