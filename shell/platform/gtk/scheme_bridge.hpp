#pragma once

#include <webkit2/webkit2.h>

#include "morlix/platform/scheme.hpp"
#include "morlix/platform/task_pool.hpp"

namespace morlix::platform::gtk {

// One registered private scheme: its handler and the pool its requests run on.
struct SchemeRoute {
  SchemeHandler handler;
  BodyFilter wants_body;
  TaskPool* pool = nullptr;
};

// Registers the scheme on the context as secure and CORS-enabled; `route` must outlive it.
void register_scheme(WebKitWebContext* context, const char* scheme, SchemeRoute* route);

}  // namespace morlix::platform::gtk
