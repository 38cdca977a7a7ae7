// Turns the shell's configuration file, the built studio UI folder and the window icon into the
// C++ source of the compiled-in context. Output is byte-for-byte reproducible, and the file is only
// rewritten when its content changes so that unchanged UI builds cause no recompilation.
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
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

#include "cpp_text.hpp"
#include "perfect_hash.hpp"
#include "semver.hpp"
#include "window_fields.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using namespace morlix::shell::embed;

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

std::optional<std::string> json_text(const json& obj, const char* key) {
  if (!obj.contains(key) || obj.at(key).is_null()) return std::nullopt;
  return obj.at(key).get<std::string>();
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

// Each distinct content once: identical files share one stored copy.
std::vector<const Bytes*> distinct_contents(std::vector<UiFile>& files) {
  std::vector<const Bytes*> contents;
  std::map<Bytes, std::size_t> index_of_content;
  for (UiFile& f : files) {
    auto [it, fresh] = index_of_content.try_emplace(f.content, contents.size());
    if (fresh) contents.push_back(&f.content);
    f.stored = it->second;
  }
  return contents;
}

std::string file_table_code(std::vector<UiFile>& files) {
  std::ostringstream o;
  const std::vector<const Bytes*> contents = distinct_contents(files);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    o << cpp_byte_literal("kFile" + std::to_string(i), *contents[i]) << "\n";
  }
  o << "constexpr std::array<StoredAsset, " << files.size() << "> kEntries = {{\n";
  for (const UiFile& f : files) {
    o << "    {" << cpp_literal(f.key) << ", {kFile" << f.stored << ", " << f.content.size()
      << "}},\n";
  }
  o << "}};\n\n";
  return o.str();
}

std::string slot_table_code(const morlix::shell::PerfectHash& hash) {
  std::ostringstream o;
  o << "constexpr std::array<std::int32_t, " << hash.slots.size() << "> kSlots = {";
  for (std::size_t i = 0; i < hash.slots.size(); ++i) {
    o << (i % 16 == 0 ? "\n   " : "") << ' ' << hash.slots[i] << ',';
  }
  o << "\n};\n\n";
  return o.str();
}

std::string script_hashes_code(const std::vector<UiFile>& files) {
  std::ostringstream o;
  const std::vector<std::string> hashes = script_hash_list(files);
  o << "constexpr std::array<std::string_view, " << hashes.size() << "> kScriptHashes = {{\n";
  for (const std::string& h : hashes) o << "    " << cpp_literal(h) << ",\n";
  o << "}};\n\n";
  o << "constexpr std::array<DocumentHashes, 0> kDocumentHashes{};\n\n";
  return o.str();
}

// The store's data, which `embedded_asset_store` returns.
std::string asset_table_code(const fs::path& dist) {
  std::vector<UiFile> files = collect_ui(dist);
  std::vector<std::string_view> keys;
  for (const UiFile& f : files) keys.push_back(f.key);
  const auto hash = morlix::shell::find_perfect_hash(keys);
  if (!hash) throw Failure{"no perfect hash found for the UI file names"};

  std::ostringstream o;
  o << file_table_code(files) << slot_table_code(*hash) << script_hashes_code(files);
  o << "constexpr std::uint32_t kSlotSeed = " << hash->seed << "u;\n\n";
  return o.str();
}

std::string app_config_statements(const json& config) {
  std::ostringstream o;
  const auto text = [&](const char* key) { return cpp_literal(config.at(key).get<std::string>()); };
  o << "  c.config.product_name = " << text("productName") << ";\n"
    << "  c.config.version = " << text("version") << ";\n"
    << "  c.config.bundle_identifier = " << text("identifier") << ";\n"
    << "  c.config.dev_server_url = " << text("devUrl") << ";\n"
    << "  c.config.frontend_dist = " << text("frontendDist") << ";\n"
    << "  c.config.bundle_icons = "
    << cpp_string_vector(config.at("bundleIcons").get<std::vector<std::string>>()) << ";\n"
    << "  c.config.content_security_policy = "
    << cpp_optional(json_text(config, "contentSecurityPolicy")) << ";\n"
    << "  c.config.dev_content_security_policy = "
    << cpp_optional(json_text(config, "devContentSecurityPolicy")) << ";\n";
  for (const json& w : config.at("windows")) {
    o << "  {\n    platform::WindowConfig w;\n"
      << window_statements(window_from_json(w))
      << "    c.config.windows.push_back(std::move(w));\n  }\n";
  }
  return o.str();
}

std::string package_statements(const json& package) {
  const auto parsed = morlix::shell::parse_semver(package.at("version").get<std::string>());
  if (!parsed.version) throw Failure{"package version: " + parsed.error};
  const auto& v = *parsed.version;
  std::ostringstream o;
  o << "  c.package.name = " << cpp_literal(package.at("name").get<std::string>()) << ";\n"
    << "  c.package.version = SemVer{" << v.major << "u, " << v.minor << "u, " << v.patch << "u, "
    << cpp_literal(v.pre) << ", " << cpp_literal(v.build) << "};\n"
    << "  c.package.description = " << cpp_literal(package.at("description").get<std::string>())
    << ";\n"
    << "  c.package.authors = "
    << cpp_string_vector(package.at("authors").get<std::vector<std::string>>()) << ";\n";
  return o.str();
}

std::string context_code(const json& config) {
  std::ostringstream o;
  o << "Context create_generated_context(AssetStore assets) {\n  Context c;\n"
    << app_config_statements(config) << "  c.assets = assets;\n"
    << "  c.default_window_icon = {" << kIconSide << ", " << kIconSide
    << ", {kWindowIcon.begin(), kWindowIcon.end()}};\n"
    << package_statements(config.at("package")) << "  return c;\n}\n\n";
  return o.str();
}

std::string generate_source(const fs::path& config_path, const fs::path& dist,
                            const fs::path& icon) {
  const json config = json::parse(read_file(config_path));
  std::ostringstream o;
  o << "// Generated by morlix-embed-ui from the shell configuration and the built studio UI.\n"
       "// Do not edit.\n"
       "#include <array>\n#include <cstdint>\n#include <optional>\n#include <string_view>\n"
       "#include <utility>\n\n#include \"generated_context.hpp\"\n\n"
       "namespace morlix::shell {\n";
  o << "namespace {\n\n" << asset_table_code(dist);
  o << cpp_byte_array("kWindowIcon", read_rgba_icon(icon)) << "\n";
  o << "}  // namespace\n\n";
  o << "AssetStore embedded_asset_store() noexcept {\n"
       "  return AssetStore(AssetTable{kEntries, kSlots, kSlotSeed, kScriptHashes, "
       "kDocumentHashes});\n}\n\n";
  o << context_code(config) << "}  // namespace morlix::shell\n";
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
