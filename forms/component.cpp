/*
 * Keeps the ownership tree behind the forms. Constructing a component with an owner links the two
 * both ways, owner_ in the child and components_ in the owner; Free unlinks it, marks its subtree
 * and then deletes it or lets it defer that. Flags spread down the same tree: Destroying sets
 * csDestroying, Loaded clears csLoading.
 */
#include "forms/component.hpp"

#include <algorithm>

namespace vz::forms {

TComponent::TComponent(TComponent* Owner) {
    if (Owner) {
        Owner->InsertComponent(this);
        if (Owner->state_.contains(csLoading)) state_.include(csLoading);
    }
}

TComponent::~TComponent() {
    state_.include(csDestroying);
    // Last first, as the framework does: later components may refer to earlier ones.
    while (!components_.empty()) Free(components_.back());
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Free(TComponent* component) noexcept {
    if (!component) return;
    // Detaching comes first, so the loop in the destructor sees components_ shrink even when
    // DeferDelete postpones the deletion.
    if (component->owner_) component->owner_->RemoveComponent(component);
    component->Destroying();
    if (component->DeferDelete()) return;
    delete component;
}

void TComponent::BeginLoading() noexcept { state_.include(csLoading); }

void TComponent::Loaded() {
    state_.exclude(csLoading);
    for (TComponent* c : components_)
        if (c->state_.contains(csLoading)) c->Loaded();
}

void TComponent::Destroying() noexcept {
    if (state_.contains(csDestroying)) return;
    state_.include(csDestroying);
    for (TComponent* c : components_) c->Destroying();
}

void TComponent::InsertComponent(TComponent* c) {
    components_.push_back(c);
    c->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* c) noexcept {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
    c->owner_ = nullptr;
}

} // namespace vz::forms
