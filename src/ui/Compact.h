/*
 * Wraps each standard type in a single unique_ptr, where null stands for empty. Const reads of a
 * vector, text or map without storage fall back to a shared empty object, and storage is allocated
 * when there is something to keep. Copying allocates anew, while moving hands over the pointer and
 * leaves the source empty. A text or closure is never stored empty, so a null test is enough for
 * them; a vector or map can be allocated and still have no elements, so their empty() looks inside
 * as well.
 */
#pragma once
// Field types of a node that keep their contents out of line.
//
// A window holds hundreds of thousands of nodes, and most of a node's fields
// stay empty on most nodes, so such a field is one pointer wide while empty and
// reads like the standard type it stands for (an empty one when it has nothing).
// Copies are deep, as the standard types' are.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pane::ui {

// Null and an allocated vector without elements both mean empty, and they compare equal because
// comparison goes through get(). Iterators follow the rules of std::vector, and those taken while
// the pointer was null also end when the first element is added.
template <typename T> class CompactVector {
public:
    using Vector = std::vector<T>;
    using value_type = T;
    using size_type = std::size_t;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;

    CompactVector() = default;
    // Goes through the assignment from a Vector, so a source that is allocated but empty is copied
    // as null.
    CompactVector(const CompactVector& other) { *this = other.get(); }
    CompactVector(CompactVector&&) noexcept = default;
    CompactVector(Vector items) { *this = std::move(items); }
    CompactVector(std::initializer_list<T> items) { *this = Vector(items); }
    CompactVector& operator=(const CompactVector& other) {
        if (this != &other)
            *this = other.get();
        return *this;
    }
    CompactVector& operator=(CompactVector&&) noexcept = default;
    // Taken by value, so one overload serves both copies and moves. Assigning {1, 2} to a null
    // field allocates, assigning {3} then reuses the same Vector object, and assigning {} frees
    // it.
    CompactVector& operator=(Vector items) {
        if (items.empty())
            items_.reset();
        else if (items_)
            *items_ = std::move(items);
        else
            items_ = std::make_unique<Vector>(std::move(items));
        return *this;
    }

    // Refers to this field's vector or to the shared empty one, so do not keep the reference
    // across a change that allocates or frees the storage.
    const Vector& get() const { return items_ ? *items_ : none(); }
    operator const Vector&() const { return get(); }

    // erase() and reserve() can leave an allocated vector with no elements, so testing the pointer
    // alone would not do.
    bool empty() const { return !items_ || items_->empty(); }
    size_type size() const { return items_ ? items_->size() : 0; }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    // Does not allocate: without storage, begin() and end() both come from the shared vector in
    // edit(), and a loop runs zero times.
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    auto rbegin() const { return get().rbegin(); }
    auto rend() const { return get().rend(); }
    auto rbegin() { return edit().rbegin(); }
    auto rend() { return edit().rend(); }
    const T& front() const { return get().front(); }
    const T& back() const { return get().back(); }
    // The writable front(), back() and operator[] use items_ directly, so the field must have
    // elements. at() is the checked access and throws std::out_of_range, on an empty field too.
    T& front() { return items_->front(); }
    T& back() { return items_->back(); }
    const T& operator[](size_type i) const { return get()[i]; }
    const T& at(size_type i) const { return get().at(i); }
    const_iterator cbegin() const { return get().cbegin(); }
    const_iterator cend() const { return get().cend(); }
    T& operator[](size_type i) { return (*items_)[i]; }
    const T* data() const { return get().data(); }
    // Null goes together with a size() of 0, so pointer and length still agree.
    T* data() { return items_ ? items_->data() : nullptr; }

    // Taken by value, so an element of this same field can be passed: it is copied before the
    // vector may reallocate.
    void push_back(T item) { grown().push_back(std::move(item)); }
    template <typename... Args> T& emplace_back(Args&&... args) {
        return grown().emplace_back(std::forward<Args>(args)...);
    }
    // The position becomes an offset before grown() runs, because a first allocation would leave
    // `at` pointing into another vector. A position two past the start gives offset 2, and the
    // items go in at begin() + 2 of the vector in use. As for std::vector, the range must not come
    // from this field itself.
    template <typename It> iterator insert(const_iterator at, It first, It last) {
        const auto offset = at - get().cbegin();
        auto& items = grown();
        return items.insert(items.begin() + offset, first, last);
    }
    iterator insert(const_iterator at, T item) {
        const auto offset = at - get().cbegin();
        auto& items = grown();
        return items.insert(items.begin() + offset, std::move(item));
    }
    iterator erase(const_iterator at) { return edit().erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return edit().erase(first, last); }
    // Without the test, a count of 0 would allocate a vector for nothing.
    void reserve(size_type count) {
        if (count > 0)
            grown().reserve(count);
    }
    // Frees the capacity as well, unlike clear() of std::vector, so an earlier reserve() is lost.
    void clear() { items_.reset(); }

    friend bool operator==(const CompactVector& a, const CompactVector& b) { return a.get() == b.get(); }
    friend bool operator==(const CompactVector& a, const Vector& b) { return a.get() == b; }

private:
    static const Vector& none() {
        static const Vector empty;
        return empty;
    }
    // An empty field's iterators come from a shared empty vector that nothing ever grows.
    Vector& edit() {
        // none() is const and cannot give writable iterators, hence this second empty vector, one
        // for each element type.
        static Vector empty;
        return items_ ? *items_ : empty;
    }
    // Methods that add elements get their vector here, so they work on a null field without a
    // check of their own.
    Vector& grown() {
        if (!items_)
            items_ = std::make_unique<Vector>();
        return *items_;
    }

    std::unique_ptr<Vector> items_;
};

// An optional value.
template <typename T> class CompactOptional {
public:
    CompactOptional() = default;
    CompactOptional(std::nullopt_t) {}
    CompactOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
    CompactOptional(const std::optional<T>& value) {
        if (value)
            value_ = std::make_unique<T>(*value);
    }
    CompactOptional(const CompactOptional& other) : CompactOptional(other.get()) {}
    CompactOptional(CompactOptional&&) noexcept = default;
    CompactOptional& operator=(const CompactOptional& other) {
        // Builds a new T even when one is already stored, so references to the old value end here.
        // T has to be copy constructible but not assignable.
        if (this != &other)
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    CompactOptional& operator=(CompactOptional&&) noexcept = default;

    // Returns a copy, so changes to the result do not reach the field; operator* and operator->
    // refer to the stored value itself.
    std::optional<T> get() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    operator std::optional<T>() const { return get(); }
    explicit operator bool() const { return static_cast<bool>(value_); }
    bool has_value() const { return static_cast<bool>(value_); }
    // Needs a value: when empty there is nothing to dereference, and operator-> returns null.
    // value() is the checked access and throws instead.
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }
    const T& value() const {
        if (!value_)
            throw std::bad_optional_access();
        return *value_;
    }
    void reset() { value_.reset(); }

    // Compares as std::optional does.
    friend bool operator==(const CompactOptional& a, const T& b) { return a.value_ && *a.value_ == b; }
    friend bool operator==(const CompactOptional& a, std::nullopt_t) { return !a.value_; }
    friend bool operator==(const CompactOptional& a, const CompactOptional& b) { return a.get() == b.get(); }
    friend bool operator==(const CompactOptional& a, const std::optional<T>& b) { return a.get() == b; }

private:
    std::unique_ptr<T> value_;
};

// A closure.
template <typename Signature> class CompactFunction;
template <typename R, typename... Args> class CompactFunction<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    CompactFunction() = default;
    CompactFunction(std::nullptr_t) {}
    // The first condition keeps this template from taking copies and moves of CompactFunction
    // itself, which would wrap one closure in another. The second admits only what std::function
    // accepts for this signature.
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, CompactFunction> && std::is_constructible_v<Function, F>)
        CompactFunction(F&& f) {
        Function function(std::forward<F>(f));
        // An empty std::function or a null function pointer tests false here and is not stored, so
        // the field tests false as well.
        if (function)
            function_ = std::make_unique<Function>(std::move(function));
    }
    // Duplicates the callable with its captures: state captured by value is separate in each copy,
    // state captured by reference stays shared.
    CompactFunction(const CompactFunction& other)
        : function_(other.function_ ? std::make_unique<Function>(*other.function_) : nullptr) {}
    CompactFunction(CompactFunction&&) noexcept = default;
    CompactFunction& operator=(const CompactFunction& other) {
        if (this != &other)
            function_ = other.function_ ? std::make_unique<Function>(*other.function_) : nullptr;
        return *this;
    }
    CompactFunction& operator=(CompactFunction&&) noexcept = default;

    // Call it only when the bool conversion is true: an empty field has no std::function that
    // could throw std::bad_function_call.
    R operator()(Args... args) const { return (*function_)(std::forward<Args>(args)...); }
    explicit operator bool() const { return static_cast<bool>(function_); }
    Function get() const { return function_ ? *function_ : Function(); }
    operator Function() const { return get(); }
    friend bool operator==(const CompactFunction& f, std::nullptr_t) { return !f.function_; }

private:
    std::unique_ptr<Function> function_;
};

// A text.
class CompactString {
public:
    CompactString() = default;
    CompactString(std::string text) { *this = std::move(text); }
    // `text` must not be null, as for std::string.
    CompactString(const char* text) { *this = std::string(text); }
    CompactString(const CompactString& other) { *this = other.get(); }
    CompactString(CompactString&&) noexcept = default;
    CompactString& operator=(const CompactString& other) {
        if (this != &other)
            *this = other.get();
        return *this;
    }
    CompactString& operator=(CompactString&&) noexcept = default;
    // Every assignment except a move between two CompactStrings ends here, which keeps the rule
    // that a stored text is not empty. Assigning "ab" allocates, "cd" then reuses that string, and
    // "" frees it.
    CompactString& operator=(std::string text) {
        if (text.empty())
            text_.reset();
        else if (text_)
            *text_ = std::move(text);
        else
            text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    CompactString& operator=(const char* text) { return *this = std::string(text); }
    CompactString& operator=(std::string_view text) { return *this = std::string(text); }

    const std::string& get() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return get(); }
    // The pointer is enough, because no empty text is ever stored and no member gives out a
    // writable reference.
    bool empty() const { return !text_; }
    std::size_t size() const { return get().size(); }
    const char* c_str() const { return get().c_str(); }
    const char* data() const { return get().data(); }
    std::size_t length() const { return get().size(); }
    std::string::const_iterator begin() const { return get().begin(); }
    std::string::const_iterator end() const { return get().end(); }
    // Index 0 of an empty text reads the terminating null character; front() and back() need at
    // least one character.
    char operator[](std::size_t i) const { return get()[i]; }
    char front() const { return get().front(); }
    char back() const { return get().back(); }
    template <typename... Args> std::size_t find(Args&&... args) const {
        return get().find(std::forward<Args>(args)...);
    }
    template <typename... Args> std::size_t rfind(Args&&... args) const {
        return get().rfind(std::forward<Args>(args)...);
    }
    template <typename... Args> std::string substr(Args&&... args) const {
        return get().substr(std::forward<Args>(args)...);
    }
    template <typename... Args> int compare(Args&&... args) const {
        return get().compare(std::forward<Args>(args)...);
    }
    template <typename Text> bool starts_with(Text&& text) const {
        return get().starts_with(std::forward<Text>(text));
    }
    template <typename Text> bool ends_with(Text&& text) const {
        return get().ends_with(std::forward<Text>(text));
    }

    friend bool operator==(const CompactString& a, const CompactString& b) { return a.get() == b.get(); }
    // The overloads for std::string and const char* match directly, so comparing with a literal
    // builds no CompactString.
    friend bool operator==(const CompactString& a, const std::string& b) { return a.get() == b; }
    friend bool operator==(const CompactString& a, const char* b) { return a.get() == b; }
    friend std::string operator+(const CompactString& a, const std::string& b) { return a.get() + b; }
    friend std::string operator+(const std::string& a, const CompactString& b) { return a + b.get(); }
    friend std::string operator+(const CompactString& a, const char* b) { return a.get() + b; }
    friend std::string operator+(const char* a, const CompactString& b) { return a + b.get(); }
    friend std::ostream& operator<<(std::ostream& out, const CompactString& text) {
        return out << text.get();
    }

private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    std::unique_ptr<std::string> text_;
};

// A map of names to texts, in the order of their names. A node has a few at
// most, so they sit in one sorted array rather than a tree.
class CompactMap {
public:
    using Entry = std::pair<std::string, std::string>;
    using Entries = std::vector<Entry>;
    using const_iterator = Entries::const_iterator;

    CompactMap() = default;
    CompactMap(const CompactMap& other)
        : entries_(other.entries_ ? std::make_unique<Entries>(*other.entries_) : nullptr) {}
    CompactMap(CompactMap&&) noexcept = default;
    CompactMap& operator=(const CompactMap& other) {
        if (this != &other)
            entries_ = other.entries_ ? std::make_unique<Entries>(*other.entries_) : nullptr;
        return *this;
    }
    CompactMap& operator=(CompactMap&&) noexcept = default;

    // Adds an empty text when the name is new, so use find() or at() to read without adding. With
    // entries "a" and "c", asking for "b" stops at "c", sees a different name and inserts before
    // it, which keeps the order. An insertion can move the entries, so references from earlier
    // calls may no longer be valid.
    std::string& operator[](const std::string& name) {
        if (!entries_)
            entries_ = std::make_unique<Entries>();
        auto at = lowerBound(*entries_, name);
        if (at == entries_->end() || at->first != name)
            at = entries_->insert(at, Entry{name, std::string()});
        return at->second;
    }
    const std::string& at(const std::string& name) const {
        const auto found = find(name);
        if (found == end())
            throw std::out_of_range("no layout property " + name);
        return found->second;
    }
    const_iterator find(const std::string& name) const {
        // find() and end() both go through get(), so even without storage their iterators belong
        // to the same empty array and can be compared.
        const auto& entries = get();
        const auto at = lowerBound(entries, name);
        return at != entries.end() && at->first == name ? at : entries.end();
    }
    std::size_t count(const std::string& name) const { return find(name) == end() ? 0 : 1; }
    bool contains(const std::string& name) const { return count(name) > 0; }
    // Only const iterators are given out, so a caller cannot change a name and break the sorting.
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    bool empty() const { return !entries_ || entries_->empty(); }
    std::size_t size() const { return get().size(); }
    void erase(const std::string& name) {
        if (!entries_)
            return;
        const auto found = find(name);
        // Removing the last entry keeps the array allocated, which is why empty() checks its
        // contents too.
        if (found != end())
            entries_->erase(found);
    }

private:
    const Entries& get() const { return entries_ ? *entries_ : none(); }
    // A template so that operator[] gets a writable iterator and find() a const one. The result is
    // the first entry whose name is not less than `name`: either the entry itself or the place to
    // insert it. This relies on the entries being sorted.
    template <typename List>
    static auto lowerBound(List& entries, const std::string& name) -> decltype(entries.begin()) {
        return std::lower_bound(entries.begin(), entries.end(), name,
                                [](const Entry& entry, const std::string& key) { return entry.first < key; });
    }
    static const Entries& none() {
        static const Entries empty;
        return empty;
    }

    std::unique_ptr<Entries> entries_;
};

} // namespace pane::ui
