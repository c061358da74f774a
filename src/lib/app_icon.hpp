#pragma once
// The application icon: a rounded orange-red square holding a cream sheet with a folded corner and
// a check mark, drawn at any size (the window and tray icon, and the icon theme's pictures).

#include "shell/app.hpp"

namespace pinlet {

shell::Icon app_icon(int size);

}  // namespace pinlet
