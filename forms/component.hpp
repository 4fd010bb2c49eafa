#pragma once
// The component model the plug-in's forms are built from: objects, sets of flags, and components
// that own other components and destroy them with themselves.
//
// A component created with an owner belongs to that owner: create it with `new`, and the owner
// frees it. A component without an owner belongs to whoever keeps it (a list, a global, or an
// `Owned<T>`). Free components through `TComponent::Free` (or `Owned<T>`): it marks the whole tree
// as being destroyed first, and a window that is still inside its own window procedure is taken
// off the screen at once and deleted when that procedure returns.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vz::forms {

// The root of every class whose instances are event senders.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

// A set of enumeration values 0..31, as the framework's `set of` types.
template <typename E>
class TSet {
public:
    constexpr TSet() noexcept = default;
    constexpr TSet(std::initializer_list<E> items) noexcept {
        for (E e : items) bits_ |= Bit(e);
    }
    constexpr bool contains(E e) const noexcept { return (bits_ & Bit(e)) != 0; }
    constexpr bool empty() const noexcept { return bits_ == 0; }
    constexpr TSet& include(E e) noexcept { bits_ |= Bit(e); return *this; }
    constexpr TSet& exclude(E e) noexcept { bits_ &= ~Bit(e); return *this; }
    constexpr TSet operator+(TSet o) const noexcept { return FromBits(bits_ | o.bits_); }
    constexpr TSet operator-(TSet o) const noexcept { return FromBits(bits_ & ~o.bits_); }
    constexpr TSet operator*(TSet o) const noexcept { return FromBits(bits_ & o.bits_); }
    constexpr std::uint32_t bits() const noexcept { return bits_; }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    static constexpr std::uint32_t Bit(E e) noexcept { return std::uint32_t{1} << static_cast<unsigned>(e); }
    static constexpr TSet FromBits(std::uint32_t b) noexcept {
        TSet s;
        s.bits_ = b;
        return s;
    }
    std::uint32_t bits_ = 0;
};

enum TComponentStateItem : std::uint8_t {
    csLoading,    // being loaded from its design: from BeginLoading() until Loaded()
    csDestroying, // being destroyed: from the start of Free until the object is gone
};
using TComponentState = TSet<TComponentStateItem>;

// (Sender)
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // With an owner, the owner takes this component (created with `new`) and frees it with itself.
    explicit TComponent(TComponent* Owner);
    // Frees the owned components, last first. Prefer Free(): by the time this runs, derived
    // parts are already gone.
    ~TComponent() override;

    // The framework's way to destroy a component (null does nothing): detaches it from its owner,
    // marks it and everything it owns csDestroying, then deletes it, or, when one of its windows
    // is inside its own window procedure, takes that window down at once and deletes the object
    // when the procedure returns.
    static void Free(TComponent* component) noexcept;

    TComponent* Owner() const noexcept { return owner_; }
    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponentState ComponentState() const noexcept { return state_; }

    std::string Name;
    std::intptr_t Tag = 0;

    // Unique ownership for components without an owner; frees through Free().
    struct Deleter {
        void operator()(TComponent* c) const noexcept { Free(c); }
    };

protected:
    // A design is loaded in the constructor of the class that describes it: it starts with
    // BeginLoading() (a form's design constructor does that) and ends with Loaded(), which clears
    // csLoading here and in every owned component. A component created while its owner is
    // loading starts loading too; one created in code outside a design never is.
    void BeginLoading() noexcept;
    virtual void Loaded();

    // Marks this component and all it owns csDestroying (Free does this first).
    void Destroying() noexcept;

    // Called by Free once the component is marked: true when the component arranged to be
    // deleted later itself (it must already have released what the user can see or hear).
    virtual bool DeferDelete() noexcept { return false; }

private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c) noexcept;

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    TComponentState state_;
};

template <typename T>
using Owned = std::unique_ptr<T, TComponent::Deleter>;

// An ownerless component held by a unique owner: MakeOwned<TsMagnifier>(nullptr) and the like. The
// arguments go to the constructor as they are; pass no owner, which would free the component too.
template <typename T, typename... Args>
Owned<T> MakeOwned(Args&&... args) {
    return Owned<T>(new T(std::forward<Args>(args)...));
}

} // namespace vz::forms
