#pragma once
// A platform sheet as a view attaches it: presented over the view's window
// while `isPresented` reads true; when the sheet ends, `isPresented` is set back
// to false and `onDismiss` runs; the view going away closes the sheet as
// cancelled. `present` is that of the render that opened it.

#include <functional>
#include <memory>
#include <string>

#include "foundation/Scheduler.h"
#include "ui/Binding.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

// Presents the sheet over a window; `ended` runs once it has gone, whatever ended it.
using PresentSheet = std::function<ui::SheetControl(const std::shared_ptr<ui::Window>&, Work ended)>;

ui::Element attachSheet(ui::Element content, const std::string& id, ui::Binding<bool> isPresented,
                        Work onDismiss, PresentSheet present);

} // namespace pane
