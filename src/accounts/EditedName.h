#pragma once
// A name text of the detail sheet. What is typed (set) is checked against the
// text held before it; what the controller stores itself (store: the selected
// account's name, Cancel's empty text) is taken as it is, so a stored name the
// rule refuses never beeps or brings back the previous account's text.

#include <functional>
#include <string>
#include <utility>

#include "foundation/Observation.h"

namespace pane {

class EditedName {
public:
    using Check = std::function<void(const std::string& before)>;
    EditedName(ObservationRegistrar* registrar, Check check)
        : field_(std::string(), registrar), check_(std::move(check)) {}
    EditedName(const EditedName&) = delete;
    EditedName& operator=(const EditedName&) = delete;

    const std::string& get() const { return field_.get(); }
    operator const std::string&() const { return field_.get(); }
    const std::string& peek() const { return field_.peek(); }

    void set(std::string text) {
        auto before = field_.peek();
        field_.set(std::move(text));
        if (check_)
            check_(before);
    }
    EditedName& operator=(std::string text) {
        set(std::move(text));
        return *this;
    }
    void store(std::string text) { field_.set(std::move(text)); }

    ObservationSubscription subscribe(std::function<void()> callback) {
        return field_.subscribe(std::move(callback));
    }

private:
    Observed<std::string> field_;
    Check check_;
};

} // namespace pane
