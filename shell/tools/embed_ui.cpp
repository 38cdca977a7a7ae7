// Turns the shell's configuration file, the built studio UI folder and the window icon into the
// C++ source of the compiled-in context. Output is byte-for-byte reproducible, and the file is only
// rewritten when its content changes so that unchanged UI builds cause no recompilation.
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/platform/window_config.hpp"
#include "perfect_hash.hpp"
#include "semver.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kIconSide = 32;

struct Failure {
  std::string message;
};

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_base64(const Bytes& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &digest_len, EVP_sha256(), nullptr) != 1) {
    throw Failure{"SHA-256 failed"};
  }
  std::string b64(4 * ((digest_len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest,
                                static_cast<int>(digest_len));
  b64.resize(static_cast<std::size_t>(n));
  return b64;
}

Bytes read_rgba_icon(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw Failure{"cannot read icon " + path.string() + ": " + image.message};
  }
  if (image.width != kIconSide || image.height != kIconSide) {
    png_image_free(&image);
    throw Failure{"window icon must be 32 x 32 pixels: " + path.string()};
  }
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    throw Failure{"cannot decode icon " + path.string() + ": " + image.message};
  }
  return pixels;
}

// C++ string literal, octal escapes for everything outside plain printable ASCII.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", u);
      out += buf;
    }
  }
  return out + "\"";
}

std::string byte_array(std::string_view name, const Bytes& bytes) {
  std::ostringstream out;
  out << "constexpr std::array<std::uint8_t, " << bytes.size() << "> " << name << " = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n";
  return out.str();
}

// A file's bytes as one string literal split over lines: it compiles far faster than a list of
// numbers. The array keeps the literal's closing zero, which the table leaves out.
std::string byte_literal(std::string_view name, const Bytes& bytes) {
  constexpr std::size_t kLineBytes = 96;
  std::ostringstream out;
  out << "constexpr unsigned char " << name << "[" << bytes.size() + 1 << "] =";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = 0; at < text.size(); at += kLineBytes) {
    out << "\n    " << cpp_literal(text.substr(at, kLineBytes));
  }
  if (text.empty()) out << " \"\"";
  out << ";\n";
  return out.str();
}

std::string optional_text(const std::optional<std::string>& v) {
  return v ? cpp_literal(*v) : "std::nullopt";
}
std::string optional_number(const std::optional<double>& v) {
  if (!v) return "std::nullopt";
  std::ostringstream out;
  out << *v;
  return out.str();
}
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::optional<std::string> json_text(const json& obj, const char* key) {
  if (!obj.contains(key) || obj.at(key).is_null()) return std::nullopt;
  return obj.at(key).get<std::string>();
}

template <typename T>
void read_into(const json& obj, const char* key, T& field) {
  if (obj.contains(key) && !obj.at(key).is_null()) field = obj.at(key).get<T>();
}

morlix::platform::WindowConfig window_from_json(const json& w) {
  static const std::vector<std::string> kKnown = {"label",
                                                  "create",
                                                  "url",
                                                  "title",
                                                  "width",
                                                  "height",
                                                  "minWidth",
                                                  "minHeight",
                                                  "maxWidth",
                                                  "maxHeight",
                                                  "x",
                                                  "y",
                                                  "center",
                                                  "resizable",
                                                  "maximizable",
                                                  "minimizable",
                                                  "closable",
                                                  "fullscreen",
                                                  "maximized",
                                                  "visible",
                                                  "focus",
                                                  "focusable",
                                                  "decorations",
                                                  "shadow",
                                                  "transparent",
                                                  "backgroundColor",
                                                  "theme",
                                                  "alwaysOnTop",
                                                  "alwaysOnBottom",
                                                  "visibleOnAllWorkspaces",
                                                  "contentProtected",
                                                  "skipTaskbar",
                                                  "acceptFirstMouse",
                                                  "dragDropEnabled",
                                                  "zoomHotkeysEnabled",
                                                  "incognito",
                                                  "userAgent",
                                                  "proxyUrl",
                                                  "dataDirectory",
                                                  "allowLinkPreview",
                                                  "devtools",
                                                  "windowEffects"};
  for (const auto& [key, value] : w.items()) {
    if (std::ranges::find(kKnown, key) == kKnown.end()) {
      throw Failure{"unknown window setting: " + key};
    }
  }
  morlix::platform::WindowConfig c;
  read_into(w, "label", c.label);
  read_into(w, "create", c.create);
  read_into(w, "url", c.url);
  read_into(w, "title", c.title);
  read_into(w, "width", c.width);
  read_into(w, "height", c.height);
  if (w.contains("minWidth") && !w["minWidth"].is_null()) c.min_width = w["minWidth"].get<double>();
  if (w.contains("minHeight") && !w["minHeight"].is_null())
    c.min_height = w["minHeight"].get<double>();
  if (w.contains("maxWidth") && !w["maxWidth"].is_null()) c.max_width = w["maxWidth"].get<double>();
  if (w.contains("maxHeight") && !w["maxHeight"].is_null())
    c.max_height = w["maxHeight"].get<double>();
  if (w.contains("x") && !w["x"].is_null()) c.x = w["x"].get<double>();
  if (w.contains("y") && !w["y"].is_null()) c.y = w["y"].get<double>();
  read_into(w, "center", c.center);
  read_into(w, "resizable", c.resizable);
  read_into(w, "maximizable", c.maximizable);
  read_into(w, "minimizable", c.minimizable);
  read_into(w, "closable", c.closable);
  read_into(w, "fullscreen", c.fullscreen);
  read_into(w, "maximized", c.maximized);
  read_into(w, "visible", c.visible);
  read_into(w, "focus", c.focus);
  read_into(w, "focusable", c.focusable);
  read_into(w, "decorations", c.decorations);
  read_into(w, "shadow", c.shadow);
  read_into(w, "transparent", c.transparent);
  c.background_color = json_text(w, "backgroundColor");
  c.theme = json_text(w, "theme");
  read_into(w, "alwaysOnTop", c.always_on_top);
  read_into(w, "alwaysOnBottom", c.always_on_bottom);
  read_into(w, "visibleOnAllWorkspaces", c.visible_on_all_workspaces);
  read_into(w, "contentProtected", c.content_protected);
  read_into(w, "skipTaskbar", c.skip_taskbar);
  read_into(w, "acceptFirstMouse", c.accept_first_mouse);
  read_into(w, "dragDropEnabled", c.drag_drop_enabled);
  read_into(w, "zoomHotkeysEnabled", c.zoom_hotkeys_enabled);
  read_into(w, "incognito", c.incognito);
  c.user_agent = json_text(w, "userAgent");
  c.proxy_url = json_text(w, "proxyUrl");
  c.data_directory = json_text(w, "dataDirectory");
  read_into(w, "allowLinkPreview", c.allow_link_preview);
  read_into(w, "devtools", c.devtools);
  return c;
}

std::string window_code(const morlix::platform::WindowConfig& c) {
  std::ostringstream o;
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  o << "  {\n    platform::WindowConfig w;\n"
    << "    w.label = " << cpp_literal(c.label) << ";\n"
    << "    w.create = " << flag(c.create) << ";\n"
    << "    w.url = " << cpp_literal(c.url) << ";\n"
    << "    w.title = " << cpp_literal(c.title) << ";\n"
    << "    w.width = " << number(c.width) << ";\n"
    << "    w.height = " << number(c.height) << ";\n"
    << "    w.min_width = " << optional_number(c.min_width) << ";\n"
    << "    w.min_height = " << optional_number(c.min_height) << ";\n"
    << "    w.max_width = " << optional_number(c.max_width) << ";\n"
    << "    w.max_height = " << optional_number(c.max_height) << ";\n"
    << "    w.x = " << optional_number(c.x) << ";\n"
    << "    w.y = " << optional_number(c.y) << ";\n"
    << "    w.center = " << flag(c.center) << ";\n"
    << "    w.resizable = " << flag(c.resizable) << ";\n"
    << "    w.maximizable = " << flag(c.maximizable) << ";\n"
    << "    w.minimizable = " << flag(c.minimizable) << ";\n"
    << "    w.closable = " << flag(c.closable) << ";\n"
    << "    w.fullscreen = " << flag(c.fullscreen) << ";\n"
    << "    w.maximized = " << flag(c.maximized) << ";\n"
    << "    w.visible = " << flag(c.visible) << ";\n"
    << "    w.focus = " << flag(c.focus) << ";\n"
    << "    w.focusable = " << flag(c.focusable) << ";\n"
    << "    w.decorations = " << flag(c.decorations) << ";\n"
    << "    w.shadow = " << flag(c.shadow) << ";\n"
    << "    w.transparent = " << flag(c.transparent) << ";\n"
    << "    w.background_color = " << optional_text(c.background_color) << ";\n"
    << "    w.theme = " << optional_text(c.theme) << ";\n"
    << "    w.always_on_top = " << flag(c.always_on_top) << ";\n"
    << "    w.always_on_bottom = " << flag(c.always_on_bottom) << ";\n"
    << "    w.visible_on_all_workspaces = " << flag(c.visible_on_all_workspaces) << ";\n"
    << "    w.content_protected = " << flag(c.content_protected) << ";\n"
    << "    w.skip_taskbar = " << flag(c.skip_taskbar) << ";\n"
    << "    w.accept_first_mouse = " << flag(c.accept_first_mouse) << ";\n"
    << "    w.drag_drop_enabled = " << flag(c.drag_drop_enabled) << ";\n"
    << "    w.zoom_hotkeys_enabled = " << flag(c.zoom_hotkeys_enabled) << ";\n"
    << "    w.incognito = " << flag(c.incognito) << ";\n"
    << "    w.user_agent = " << optional_text(c.user_agent) << ";\n"
    << "    w.proxy_url = " << optional_text(c.proxy_url) << ";\n"
    << "    w.data_directory = " << optional_text(c.data_directory) << ";\n"
    << "    w.allow_link_preview = " << flag(c.allow_link_preview) << ";\n"
    << "    w.devtools = " << flag(c.devtools) << ";\n"
    << "    c.config.windows.push_back(std::move(w));\n  }\n";
  return o.str();
}

std::string string_vector(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + cpp_literal(items[i]);
  return out + "}";
}

struct UiFile {
  std::string key;
  Bytes content;
  std::size_t stored = 0;  // index into the unique contents
};

std::vector<UiFile> collect_ui(const fs::path& dist) {
  if (!fs::is_directory(dist)) throw Failure{"UI folder not found: " + dist.string()};
  std::vector<UiFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    files.push_back(
        {"/" + fs::relative(entry.path(), dist).generic_string(), read_file(entry.path()), 0});
  }
  std::ranges::sort(files, {}, &UiFile::key);
  if (std::ranges::find(files, std::string("/index.html"), &UiFile::key) == files.end()) {
    throw Failure{"UI folder has no index.html: " + dist.string()};
  }
  return files;
}

bool is_script(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

// The order the document's policy lists them in: the precache helper module, the page's entry
// bundle, the service worker, its loader, then any other script.
std::vector<std::string> script_hash_list(const std::vector<UiFile>& files) {
  const auto rank = [](std::string_view key) {
    const bool at_root = key.find('/', 1) == std::string_view::npos;
    if (at_root && key.starts_with("/workbox-")) return 0;
    if (key.starts_with("/assets/index-")) return 1;
    if (key == "/sw.js") return 2;
    if (key == "/registerSW.js") return 3;
    return 4;
  };
  std::vector<const UiFile*> scripts;
  for (const UiFile& f : files) {
    if (is_script(f.key)) scripts.push_back(&f);
  }
  std::ranges::stable_sort(scripts, {}, [&](const UiFile* f) { return rank(f->key); });
  std::vector<std::string> hashes;
  for (const UiFile* f : scripts) hashes.push_back("'sha256-" + sha256_base64(f->content) + "'");
  return hashes;
}

std::string generate_source(const fs::path& config_path, const fs::path& dist,
                            const fs::path& icon) {
  const json config = json::parse(read_file(config_path));
  const json& package = config.at("package");
  const auto parsed = morlix::shell::parse_semver(package.at("version").get<std::string>());
  if (!parsed.version) throw Failure{"package version: " + parsed.error};
  const auto& version = parsed.version;

  std::vector<UiFile> files = collect_ui(dist);
  std::vector<const Bytes*> contents;
  std::map<Bytes, std::size_t> index_of_content;
  for (UiFile& f : files) {
    auto [it, fresh] = index_of_content.try_emplace(f.content, contents.size());
    if (fresh) contents.push_back(&f.content);
    f.stored = it->second;
  }

  std::vector<std::string_view> keys;
  for (const UiFile& f : files) keys.push_back(f.key);
  const auto hash = morlix::shell::find_perfect_hash(keys);
  if (!hash) throw Failure{"no perfect hash found for the UI file names"};

  std::ostringstream o;
  o << "// Generated by morlix-embed-ui from the shell configuration and the built studio UI.\n"
       "// Do not edit.\n"
       "#include <array>\n#include <cstdint>\n#include <optional>\n#include <string_view>\n"
       "#include <utility>\n\n#include \"generated_context.hpp\"\n\n"
       "namespace morlix::shell {\nnamespace {\n\n";
  for (std::size_t i = 0; i < contents.size(); ++i) {
    o << byte_literal("kFile" + std::to_string(i), *contents[i]) << "\n";
  }
  o << "constexpr std::array<StoredAsset, " << files.size() << "> kEntries = {{\n";
  for (const UiFile& f : files) {
    o << "    {" << cpp_literal(f.key) << ", {kFile" << f.stored << ", " << f.content.size()
      << "}},\n";
  }
  o << "}};\n\n";
  o << "constexpr std::array<std::int32_t, " << hash->slots.size() << "> kSlots = {";
  for (std::size_t i = 0; i < hash->slots.size(); ++i) {
    o << (i % 16 == 0 ? "\n   " : "") << ' ' << hash->slots[i] << ',';
  }
  o << "\n};\n\n";
  const std::vector<std::string> hashes = script_hash_list(files);
  o << "constexpr std::array<std::string_view, " << hashes.size() << "> kScriptHashes = {{\n";
  for (const std::string& h : hashes) o << "    " << cpp_literal(h) << ",\n";
  o << "}};\n\n";
  o << "constexpr std::array<DocumentHashes, 0> kDocumentHashes{};\n\n";
  o << byte_array("kWindowIcon", read_rgba_icon(icon)) << "\n";
  o << "}  // namespace\n\n";
  o << "AssetStore embedded_asset_store() noexcept {\n"
       "  return AssetStore(AssetTable{kEntries, kSlots, "
    << hash->seed << "u, kScriptHashes, kDocumentHashes});\n}\n\n";

  o << "Context create_generated_context(AssetStore assets) {\n  Context c;\n"
    << "  c.config.product_name = " << cpp_literal(config.at("productName").get<std::string>())
    << ";\n"
    << "  c.config.version = " << cpp_literal(config.at("version").get<std::string>()) << ";\n"
    << "  c.config.bundle_identifier = " << cpp_literal(config.at("identifier").get<std::string>())
    << ";\n"
    << "  c.config.dev_server_url = " << cpp_literal(config.at("devUrl").get<std::string>())
    << ";\n"
    << "  c.config.frontend_dist = " << cpp_literal(config.at("frontendDist").get<std::string>())
    << ";\n"
    << "  c.config.bundle_icons = "
    << string_vector(config.at("bundleIcons").get<std::vector<std::string>>()) << ";\n"
    << "  c.config.content_security_policy = "
    << optional_text(json_text(config, "contentSecurityPolicy")) << ";\n"
    << "  c.config.dev_content_security_policy = "
    << optional_text(json_text(config, "devContentSecurityPolicy")) << ";\n";
  for (const json& w : config.at("windows")) o << window_code(window_from_json(w));
  o << "  c.assets = assets;\n"
    << "  c.default_window_icon = {" << kIconSide << ", " << kIconSide
    << ", {kWindowIcon.begin(), kWindowIcon.end()}};\n"
    << "  c.package.name = " << cpp_literal(package.at("name").get<std::string>()) << ";\n"
    << "  c.package.version = SemVer{" << version->major << "u, " << version->minor << "u, "
    << version->patch << "u, " << cpp_literal(version->pre) << ", " << cpp_literal(version->build)
    << "};\n"
    << "  c.package.description = " << cpp_literal(package.at("description").get<std::string>())
    << ";\n"
    << "  c.package.authors = "
    << string_vector(package.at("authors").get<std::vector<std::string>>()) << ";\n"
    << "  return c;\n}\n\n}  // namespace morlix::shell\n";
  return o.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path)) {
    const Bytes old = read_file(path);
    if (std::string_view(reinterpret_cast<const char*>(old.data()), old.size()) == text) return;
  }
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw Failure{"cannot write " + tmp.string()};
  }
  fs::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--config", "--dist", "--icon", "--output"}) {
    if (!args.contains(required)) {
      std::cerr << "usage: morlix-embed-ui --config FILE --dist DIR --icon PNG --output FILE.cpp\n";
      return 2;
    }
  }
  try {
    write_if_changed(args["--output"],
                     generate_source(args["--config"], args["--dist"], args["--icon"]));
  } catch (const Failure& f) {
    std::cerr << "morlix-embed-ui: " << f.message << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "morlix-embed-ui: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
