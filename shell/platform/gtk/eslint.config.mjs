// Lint rules of the scripts the desktop window puts into its pages. The tools are the studio
// UI's own (frontend/node_modules), as for compiling these scripts.
import { createRequire } from "node:module";

const require = createRequire(
  new URL("../../../frontend/package.json", import.meta.url),
);
const js = require("@eslint/js");
const tseslint = require("typescript-eslint");

export default tseslint.config(
  { files: ["*.ts"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      globals: {
        window: "readonly",
        document: "readonly",
        location: "readonly",
        crypto: "readonly",
        URL: "readonly",
        Headers: "readonly",
        FormData: "readonly",
        TextEncoder: "readonly",
        HTMLVideoElement: "readonly",
        Element: "readonly",
        FileReader: "readonly",
        MutationObserver: "readonly",
        fetch: "readonly",
        WeakMap: "readonly",
      },
    },
  },
);
