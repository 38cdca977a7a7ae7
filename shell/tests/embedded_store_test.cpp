// Resolution and content types over the store the build embedded, checked against the UI folder
// it was made from.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "app_origin.hpp"
#include "asset_response.hpp"
#include "generated_context.hpp"
#include "origin_handler.hpp"
#include "test_support.hpp"

namespace morlix::shell {
namespace {

using testing::Bytes;

// Reads the UI folder once and reuses it across tests. Keys are paths like /index.html, in sorted
// order.
const std::map<std::string, Bytes>& dist() {
  static const auto files = testing::ui_files(MORLIX_TEST_DIST);
  return files;
}

// The type the app origin must send for a file of the UI folder, by the kind of file.
std::string expected_type(std::string_view key) {
  // Suffixes are checked in this order. .webmanifest maps to text/html because the content type
  // rules have no entry for it.
  static const std::vector<std::pair<std::string_view, std::string_view>> kByEnding = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".ttf", "application/font-sfnt"},
      {".otf", "application/font-sfnt"},
      {".woff", "application/font-woff"},
      {".woff2", "application/font-woff"},
      {".webmanifest", "text/html"},
      {".txt", "text/plain"},
  };
  for (const auto& [ending, type] : kByEnding) {
    if (key.ends_with(ending)) return std::string(type);
  }
  // An unmatched file gives a text no real type equals, so the comparison fails and names the
  // file.
  return "<no rule for " + std::string(key) + ">";
}

std::string url(std::string_view path) { return std::string(kAppOrigin) + std::string(path); }

// The store must hold one entry per UI file, no more and no fewer, compared as sets of keys.
TEST(EmbeddedStore, HoldsExactlyTheUiFolder) {
  const AssetStore store = embedded_asset_store();
  std::set<std::string> keys;
  for (const StoredAsset& e : store.entries()) keys.emplace(e.key);
  std::set<std::string> expected;
  for (const auto& [key, bytes] : dist()) expected.insert(key);
  EXPECT_EQ(keys, expected);
}

TEST(EmbeddedStore, ServesEveryFileByteForByteWithItsType) {
  const AssetStore store = embedded_asset_store();
  for (const auto& [key, bytes] : dist()) {
    SCOPED_TRACE(key);
    // Each file comes back with status 200, its exact bytes, the type for its kind, and the app
    // origin in Access-Control-Allow-Origin.
    const auto r = answer_from_store(store, kAppOrigin, url(key));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), bytes.size());
    EXPECT_TRUE(r.body == bytes);
    EXPECT_EQ(testing::header(r, "Content-Type"), expected_type(key));
    EXPECT_EQ(testing::header(r, "Access-Control-Allow-Origin"), "morlix://localhost");
  }
}

TEST(EmbeddedStore, ResolvesRequestUrls) {
  const AssetStore store = embedded_asset_store();
  const Bytes& shell = dist().at("/index.html");
  struct Case {
    std::string url;
    std::string served_as;  // key whose bytes come back
    std::string type;
  };
  // Anything that is not a stored file falls back to the index page as text/html. That covers the
  // bare origin, names without extensions, folders, case-changed names, API paths, a lone fragment
  // and other origins.
  std::vector<Case> cases = {
      {url("/"), "/index.html", "text/html"},
      {std::string(kAppOrigin), "/index.html", "text/html"},
      {url("/index.html"), "/index.html", "text/html"},
      {url("/index"), "/index.html", "text/html"},
      {url("/assets/"), "/index.html", "text/html"},
      {url("/about"), "/index.html", "text/html"},
      {url("/api/jobs"), "/index.html", "text/html"},
      {url("/api/jobs/3f2a/download"), "/index.html", "text/html"},
      {url("/FAVICON.ICO"), "/index.html", "text/html"},
      {url("/#top"), "/index.html", "text/html"},
      {"https://fonts.example.org/css2?family=Outfit", "/index.html", "text/html"},
  };
  // Every real file also answers with a query, a fragment, and with one byte percent-encoded.
  for (const auto& [key, bytes] : dist()) {
    cases.push_back({url(key) + "?v=2", key, expected_type(key)});
    cases.push_back({url(key) + "#x", key, expected_type(key)});
    std::string encoded = key;
    // Percent-encodes the first _, - or . of the key, so '.' (0x2E) becomes %2E, showing that
    // paths are decoded before lookup. Keys without any of these get no encoded case.
    if (const auto at = encoded.find_first_of("_-."); at != std::string::npos) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto c = static_cast<unsigned char>(encoded[at]);
      encoded.replace(at, 1, {'%', kHex[c >> 4], kHex[c & 15]});
      cases.push_back({url(encoded), key, expected_type(key)});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto r = answer_from_store(store, kAppOrigin, c.url);
    ASSERT_EQ(r.status, 200);
    // Fallback cases compare against the index page's bytes; the others compare against the file
    // they name.
    EXPECT_TRUE(r.body == (c.served_as == "/index.html" ? shell : dist().at(c.served_as)));
    EXPECT_EQ(testing::header(r, "Content-Type"), c.type);
  }
}

// The method, headers and a 1 MiB body must not change the answer. Every other method must get
// exactly what GET got: status, headers and bytes.
TEST(EmbeddedStore, MethodAndHeadersPlayNoPart) {
  auto store = std::make_shared<const AssetStore>(embedded_asset_store());
  const auto handler = make_origin_handler(store);
  for (const std::string path : {"/api/jobs", "/index.html", "/assets/"}) {
    SCOPED_TRACE(path);
    const auto get = testing::ask(handler, {"GET", url(path), {}, {}});
    for (const std::string method : {"POST", "HEAD", "PUT", "DELETE", "OPTIONS"}) {
      const auto other = testing::ask(
          handler,
          {method,
           url(path),
           {{"Content-Type", "multipart/form-data; boundary=x"}, {"Content-Length", "1048576"}},
           std::vector<std::uint8_t>(1 << 20, 'x')});
      EXPECT_EQ(other.status, get.status) << method;
      EXPECT_EQ(other.headers, get.headers) << method;
      EXPECT_TRUE(other.body == get.body) << method;
    }
  }
}

// Builds a Content Security Policy hash source from the SHA-256 digest in base64. 32 bytes encode
// to 44 characters, so 64 leave room, and the string is cut to the length EVP_EncodeBlock reports.
std::string sha256_source(const Bytes& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  std::string b64(64, '\0');
  b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                                      digest, static_cast<int>(len))));
  return "'sha256-" + b64 + "'";
}

TEST(EmbeddedStore, ScriptHashesFollowTheDocumentOrder) {
  // Precache helper module, the entry bundle, the service worker, its loader; then any others.
  std::vector<std::string> ordered;
  // Adds each script whose key matches and whose hash is not yet listed. Later, broader passes add
  // only what earlier ones missed, and identical scripts appear once.
  const auto add_matching = [&](auto&& matches) {
    for (const auto& [key, bytes] : dist()) {
      const bool script = key.ends_with(".js") || key.ends_with(".mjs");
      const auto src = sha256_source(bytes);
      if (script && matches(key) && std::ranges::find(ordered, src) == ordered.end()) {
        ordered.push_back(src);
      }
    }
  };
  // Expected order: top-level workbox- scripts, then /assets/index- bundles, /sw.js,
  // /registerSW.js, then every other script. Each group follows sorted key order.
  add_matching([](std::string_view k) {
    return k.starts_with("/workbox-") && k.find('/', 1) == std::string_view::npos;
  });
  add_matching([](std::string_view k) { return k.starts_with("/assets/index-"); });
  add_matching([](std::string_view k) { return k == "/sw.js"; });
  add_matching([](std::string_view k) { return k == "/registerSW.js"; });
  add_matching([](std::string_view) { return true; });

  const AssetStore store = embedded_asset_store();
  const auto hashes = store.script_hashes();
  EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), ordered);
  // No per-document hashes: every document gets just the list.
  const auto for_index = store.script_hashes_for("/index.html");
  EXPECT_EQ(std::vector<std::string>(for_index.begin(), for_index.end()), ordered);
}

TEST(EmbeddedStore, IdenticalFilesShareOneCopy) {
  const AssetStore store = embedded_asset_store();
  std::map<Bytes, const std::uint8_t*> copy_of_content;
  for (const StoredAsset& e : store.entries()) {
    SCOPED_TRACE(std::string(e.key));
    const Bytes& content = dist().at(std::string(e.key));
    // Maps each content to the first data pointer seen for it. Any later entry with the same bytes
    // must reuse that pointer.
    const auto [it, fresh] = copy_of_content.try_emplace(content, e.bytes.data());
    EXPECT_EQ(it->second, e.bytes.data()) << "same content stored twice";
    // Any entries that share a pointer must also have equal content.
    for (const StoredAsset& other : store.entries()) {
      if (other.bytes.data() == e.bytes.data()) {
        EXPECT_TRUE(dist().at(std::string(other.key)) == content) << "shared with " << other.key;
      }
    }
  }
}

TEST(EmbeddedContext, CarriesTheConfiguredIdentityAndWindow) {
  // Reads the configuration file the build used, so the embedded context can be checked field by
  // field against it.
  const nlohmann::json config =
      nlohmann::json::parse(testing::text_of(testing::read_file(MORLIX_SHELL_CONFIG)));
  const auto text = [](const nlohmann::json& j, const char* key) {
    return j.at(key).get<std::string>();
  };
  const Context c = create_generated_context(embedded_asset_store());
  EXPECT_EQ(c.config.product_name, text(config, "productName"));
  EXPECT_EQ(c.config.version, text(config, "version"));
  EXPECT_EQ(c.config.bundle_identifier, text(config, "identifier"));
  EXPECT_EQ(c.config.dev_server_url, text(config, "devUrl"));
  EXPECT_EQ(c.config.frontend_dist, text(config, "frontendDist"));
  EXPECT_EQ(c.config.bundle_icons, config.at("bundleIcons").get<std::vector<std::string>>());
  // The policies are compared only for presence: null in the file must mean no policy.
  EXPECT_EQ(c.config.content_security_policy.has_value(),
            !config.at("contentSecurityPolicy").is_null());
  EXPECT_EQ(c.config.dev_content_security_policy.has_value(),
            !config.at("devContentSecurityPolicy").is_null());

  ASSERT_EQ(c.config.windows.size(), 1u);
  const platform::WindowConfig& w = c.config.windows[0];
  const nlohmann::json& configured = config.at("windows").at(0);
  EXPECT_EQ(w.label, text(configured, "label"));
  EXPECT_EQ(w.url, text(configured, "url"));
  EXPECT_EQ(w.title, text(configured, "title"));
  EXPECT_EQ(w.width, configured.at("width").get<double>());
  EXPECT_EQ(w.height, configured.at("height").get<double>());
  EXPECT_EQ(w.min_width, configured.at("minWidth").get<double>());
  EXPECT_EQ(w.min_height, configured.at("minHeight").get<double>());
  // What the studio's page relies on, whatever else the file may say.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_TRUE(w.create && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.focus && w.decorations && w.allow_link_preview);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.transparent);
  EXPECT_FALSE(w.drag_drop_enabled || w.incognito || w.devtools);  // the page takes file drops
  EXPECT_TRUE(w.zoom_hotkeys_enabled);  // View's zoom keys and Ctrl+wheel

  const nlohmann::json& package = config.at("package");
  EXPECT_EQ(c.package.name, text(package, "name"));
  EXPECT_EQ(c.package.version.text(), text(package, "version"));
  EXPECT_EQ(c.package.description, text(package, "description"));
  EXPECT_EQ(c.package.authors, package.at("authors").get<std::vector<std::string>>());

  // A 32 by 32 icon at four bytes per pixel gives 4096 bytes.
  EXPECT_EQ(c.default_window_icon.width, 32u);
  EXPECT_EQ(c.default_window_icon.height, 32u);
  EXPECT_EQ(c.default_window_icon.pixels.size(), 4096u);

  // The same pixels as the icon file, as straight RGBA.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, MORLIX_WINDOW_ICON));
  // The format is set after begin_read, which fills in the file's own format, and before
  // finish_read, which converts to RGBA. PNG_IMAGE_SIZE then sizes the buffer for that format.
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_TRUE(pixels == c.default_window_icon.pixels);
}

}  // namespace
}  // namespace morlix::shell
