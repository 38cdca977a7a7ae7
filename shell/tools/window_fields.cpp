/*
 * Ties each window setting's configuration key to a WindowConfig member through one table of
 * pointers to members, so reading JSON and writing generated code stay in step. window_from_json
 * looks each key of a window object up in the table and assigns through the pointer.
 * window_statements walks the same table in order and prints one assignment per member, with the
 * pointer's type choosing the formatter. A table entry with no member accepts its key but is
 * skipped on both paths.
 */
#include "window_fields.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <variant>

#include "cpp_text.hpp"

namespace morlix::shell::embed {
namespace {

using platform::WindowConfig;
using Member = std::variant<std::monostate, std::string WindowConfig::*, bool WindowConfig::*,
                            double WindowConfig::*, std::optional<double> WindowConfig::*,
                            std::optional<std::string> WindowConfig::*>;

// An entry holding std::monostate lets window_from_json accept the key, yet nothing is read or
// written for it.
struct WindowField {
  std::string_view key;   // in the configuration file
  std::string_view name;  // of the WindowConfig member, as the generated code spells it
  // The alternative held decides both the type read from JSON and the formatter used for output.
  Member member;
};

// In WindowConfig's order, which is also the order of the generated statements.
const std::array<WindowField, 42> kWindowFields = {{
    {"label", "label", &WindowConfig::label},
    {"create", "create", &WindowConfig::create},
    {"url", "url", &WindowConfig::url},
    {"title", "title", &WindowConfig::title},
    {"width", "width", &WindowConfig::width},
    {"height", "height", &WindowConfig::height},
    {"minWidth", "min_width", &WindowConfig::min_width},
    {"minHeight", "min_height", &WindowConfig::min_height},
    {"maxWidth", "max_width", &WindowConfig::max_width},
    {"maxHeight", "max_height", &WindowConfig::max_height},
    {"x", "x", &WindowConfig::x},
    {"y", "y", &WindowConfig::y},
    {"center", "center", &WindowConfig::center},
    {"resizable", "resizable", &WindowConfig::resizable},
    {"maximizable", "maximizable", &WindowConfig::maximizable},
    {"minimizable", "minimizable", &WindowConfig::minimizable},
    {"closable", "closable", &WindowConfig::closable},
    {"fullscreen", "fullscreen", &WindowConfig::fullscreen},
    {"maximized", "maximized", &WindowConfig::maximized},
    {"visible", "visible", &WindowConfig::visible},
    {"focus", "focus", &WindowConfig::focus},
    {"focusable", "focusable", &WindowConfig::focusable},
    {"decorations", "decorations", &WindowConfig::decorations},
    {"shadow", "shadow", &WindowConfig::shadow},
    {"transparent", "transparent", &WindowConfig::transparent},
    {"backgroundColor", "background_color", &WindowConfig::background_color},
    {"theme", "theme", &WindowConfig::theme},
    {"alwaysOnTop", "always_on_top", &WindowConfig::always_on_top},
    {"alwaysOnBottom", "always_on_bottom", &WindowConfig::always_on_bottom},
    {"visibleOnAllWorkspaces", "visible_on_all_workspaces",
     &WindowConfig::visible_on_all_workspaces},
    {"contentProtected", "content_protected", &WindowConfig::content_protected},
    {"skipTaskbar", "skip_taskbar", &WindowConfig::skip_taskbar},
    {"acceptFirstMouse", "accept_first_mouse", &WindowConfig::accept_first_mouse},
    {"dragDropEnabled", "drag_drop_enabled", &WindowConfig::drag_drop_enabled},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", &WindowConfig::zoom_hotkeys_enabled},
    {"incognito", "incognito", &WindowConfig::incognito},
    {"userAgent", "user_agent", &WindowConfig::user_agent},
    {"proxyUrl", "proxy_url", &WindowConfig::proxy_url},
    {"dataDirectory", "data_directory", &WindowConfig::data_directory},
    {"allowLinkPreview", "allow_link_preview", &WindowConfig::allow_link_preview},
    {"devtools", "devtools", &WindowConfig::devtools},
    // Accepted so that a configuration may carry it, but GTK windows have no such effects.
    {"windowEffects", "", std::monostate{}},
}};

// Maps a member's type to the JSON type to read: itself for plain types, the contained type for an
// optional through the specialization below, so an optional<double> member reads a double, and
// assigning it engages the optional.
template <typename T>
struct OptionalValue {
  using type = T;
};
template <typename T>
struct OptionalValue<std::optional<T>> {
  using type = T;
};

// Sets the member from a non-null JSON value of its type.
void read_field(const WindowField& field, const nlohmann::json& value, WindowConfig& config) {
  // Nothing happens for monostate; otherwise get<T> throws nlohmann's type_error when the JSON
  // value is not of T, such as a string given for width.
  std::visit(
      [&](auto member) {
        if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
          using Value = std::remove_reference_t<decltype(config.*member)>;
          config.*member = value.get<typename OptionalValue<Value>::type>();
        }
      },
      field.member);
}

std::string value_text(const WindowField& field, const WindowConfig& config) {
  return std::visit(
      [&](auto member) -> std::string {
        if constexpr (std::is_same_v<decltype(member), std::monostate>) {
          // Not reached from window_statements, which skips these entries first.
          return {};
        } else if constexpr (std::is_same_v<decltype(member), std::string WindowConfig::*>) {
          return cpp_literal(config.*member);
        } else if constexpr (std::is_same_v<decltype(member), bool WindowConfig::*>) {
          return cpp_flag(config.*member);
        } else if constexpr (std::is_same_v<decltype(member), double WindowConfig::*>) {
          return cpp_number(config.*member);
        } else {
          // Both optional alternatives land here; overload resolution picks the string or double
          // cpp_optional, which writes std::nullopt when the optional is empty.
          return cpp_optional(config.*member);
        }
      },
      field.member);
}

}  // namespace

WindowConfig window_from_json(const nlohmann::json& window) {
  // Starts from WindowConfig's defaults, so keys absent from the object keep them.
  WindowConfig config;
  for (const auto& [key, value] : window.items()) {
    // Linear search with exact string equality, so "Title" counts as unknown.
    const auto field = std::ranges::find(kWindowFields, key, &WindowField::key);
    if (field == kWindowFields.end()) throw std::runtime_error("unknown window setting: " + key);
    // A null value leaves the default in place rather than clearing it, even for an optional
    // member.
    if (!value.is_null()) read_field(*field, value, config);
  }
  return config;
}

std::string window_statements(const WindowConfig& config) {
  std::string out;
  for (const WindowField& field : kWindowFields) {
    if (std::holds_alternative<std::monostate>(field.member)) continue;
    // Every mapped member is written whether the file set it or not: {"title":"Main"} yields
    // w.title = "Main"; plus the defaults of all the others, in table order.
    out += "    w." + std::string(field.name) + " = " + value_text(field, config) + ";\n";
  }
  return out;
}

}  // namespace morlix::shell::embed
