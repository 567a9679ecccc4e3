#pragma once
// The icon of windows that set none of their own. A large icon takes
// milliseconds to decode, so it is decoded when the first window is
// realized, not at every start before anything is on screen.
#include <optional>

#include "shell/image.h"

typedef struct _GtkWindow GtkWindow;

namespace shell {

// Gives `window` the default icon once it is realized; nothing when `icon`
// is empty. GUI thread.
void give_default_icon_when_realized(GtkWindow* window, const std::optional<LazyImage>& icon);

}  // namespace shell
