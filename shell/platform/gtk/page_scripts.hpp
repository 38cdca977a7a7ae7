#pragma once

// Scripts of the desktop shell put into its pages, compiled from TypeScript at build time.
extern const char kFormBodyScript[];
extern const char kAutoplayScript[];
extern const char kMediaSourceScript[];
extern const char kLanguageScript[];
