#pragma once
// Form instances: a default instance created and loaded on first use, and forms created anew
// each time and owned by the layer until they unload.
//
//   ui::DefaultForm<SettingsWindow> settingsWindow;   // one per program, usually a global
//   settingsWindow->SetLeftTw(60);                     // creates and loads it on first use
//
//   auto& info = ui::NewForm<InfoWindow>();            // a new, loaded window each call
//   info.Show();                                       // destroyed some time after it unloads

#include <functional>
#include <memory>
#include <utility>

#include "ui/window.h"

namespace ui {

namespace detail {
void RegisterDefaultForm(void* key, std::function<void()> reset);
void UnregisterDefaultForm(void* key);
void AdoptForm(std::unique_ptr<Window> form);
}  // namespace detail

template <class T>
class DefaultForm {
public:
    DefaultForm()
    {
        detail::RegisterDefaultForm(this, [this] { Reset(); });
    }
    ~DefaultForm() { detail::UnregisterDefaultForm(this); }
    DefaultForm(const DefaultForm&) = delete;
    DefaultForm& operator=(const DefaultForm&) = delete;

    // The instance, created and loaded when needed. After an Unload the same object is
    // loaded again (its Load handler runs again).
    T& Get()
    {
        if (!instance_)
            instance_ = std::make_unique<T>();
        if (!instance_->Loaded())
            instance_->Load();
        return *instance_;
    }
    T& operator*() { return Get(); }
    T* operator->() { return &Get(); }

    // Without creating or loading anything.
    bool Exists() const { return instance_ != nullptr; }
    T* IfLoaded() const { return instance_ && instance_->Loaded() ? instance_.get() : nullptr; }

    // Unloads (without asking) and destroys the instance; the next use makes a fresh one.
    // Used between tests and at program end.
    void Reset()
    {
        if (!instance_)
            return;
        if (instance_->Loaded())
            instance_->Unload(kUnloadAppQuit);
        instance_.reset();
    }

private:
    std::unique_ptr<T> instance_;
};

// A new window of type T, loaded, owned by the layer; it is destroyed once it has unloaded
// and none of its handlers is running any more.
template <class T, class... Args>
T& NewForm(Args&&... args)
{
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *form;
    detail::AdoptForm(std::move(form));
    ref.Load();
    return ref;
}

// Destroys every default instance (see DefaultForm::Reset) and every unloaded layer-owned
// form, and unloads and destroys the layer-owned forms still loaded. For tests and program end.
void ResetForms();
// Destroys the layer-owned forms that have unloaded and are idle (the loop calls it).
void ReapUnloadedForms();
// Number of layer-owned forms alive.
int OwnedFormCount();

}  // namespace ui
